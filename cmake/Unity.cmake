# Unity builds: the files of a target compiled as one translation unit, so the
# headers they share (GoogleTest, JSON, cpp-httplib, the standard library) are
# parsed and their templates instantiated once per target instead of once per
# file. Test executables are always built so (tests/CMakeLists.txt);
# KELVANE_UNITY_BUILD builds every library and benchmark so as well, as the
# scripts' trees do (sanitized, optimised, fuzz): on two cores it takes the
# optimised and fuzz trees from about eight minutes each to about four. A tree
# configured without it (the default) compiles each file on its own, which is
# where a file missing an include of its own shows.
option(KELVANE_UNITY_BUILD "Build each library as one translation unit" OFF)
if(KELVANE_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 0)
endif()

# kelvane_compile_alone(<source>...): sources of this folder compiled as
# translation units of their own, outside their target's unity build, because
# a name they define at namespace scope (in an anonymous namespace too) is
# also defined by another file of the same target: a redefinition, or an
# overload that would change which helper a call picks.
function(kelvane_compile_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
