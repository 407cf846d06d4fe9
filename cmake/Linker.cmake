# Links go through lld where the compiler can use it. The sanitized test
# executables are large and numerous, and GNU ld spends minutes of a build
# linking them; lld does the same work several times faster. Without lld the
# default linker is used as before.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld KELVANE_HAVE_LLD)
if(KELVANE_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()
