# Warnings are errors in the trees the scripts build (scripts/test.sh, demo.sh,
# bench.sh pass KELVANE_WERROR=ON), so that CI stops on a new one; a tree a
# user configures with another compiler, version or build type only shows them.
option(KELVANE_WERROR "Treat warnings as errors (the scripts' trees turn it on)" OFF)

# Strict warnings for the project's own targets (never for generated code).
add_library(kelvane_warnings INTERFACE)
target_compile_options(kelvane_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
  -Wold-style-cast -Wcast-align -Wunused -Woverloaded-virtual -Wnull-dereference
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
  $<$<BOOL:${KELVANE_WERROR}>:-Werror>)
# Once libstdc++'s string and vector code is inlined at -O2 and above, GCC 12
# reports -Wrestrict (GCC bug 105329) and -Wnull-dereference inside it (a
# moved-from string's allocator in a vector's reallocation), about code of
# its own library, not ours. Both are off in optimised GCC 12 builds; the
# Debug ones keep both as errors.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(kelvane_warnings INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict -Wno-null-dereference>)
endif()

# kelvane_target(<target>): the settings every project target shares.
# Headers are named by a path that starts with their component's folder:
# "kelvane/...", "platform/...", "plugin_support/...", "murmel/...",
# "rivulo/...", "vistrel/...", "devhost/...", "dusklet/...", "tests/support/...".
function(kelvane_target target)
  target_link_libraries(${target} PRIVATE kelvane_warnings)
  get_target_property(type ${target} TYPE)
  if(type MATCHES "^(STATIC|SHARED|MODULE)_LIBRARY$")
    kelvane_library_headers_for(${target})
  endif()
  target_include_directories(${target} PRIVATE
    ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/plugins
    ${PROJECT_SOURCE_DIR}/tools ${PROJECT_SOURCE_DIR})
endfunction()
