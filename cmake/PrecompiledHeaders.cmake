# The standard and JSON headers nearly every library file includes, compiled
# once per tree into a header every library of the project reuses, instead
# of being parsed again for each library's translation unit. The owner is a
# library itself so that its flags are a library's (position-independent,
# the tree's sanitizer and optimisation flags), which a reused precompiled
# header must match. A header of the project's own never goes in: which of
# its names a file sees stays up to its includes. The test executables
# share one of their own (tests/CMakeLists.txt).
#
# Only with clang: GCC 12 keeps no "#pragma GCC diagnostic" state in a
# precompiled header, so the pragmas with which libstdc++ (char_traits.h)
# turns off -Warray-bounds and -Wstringop-overflow for its own copies are
# lost, and those warnings are reported wherever that code is inlined into
# ours (a string's operator+, say). A
# "#pragma GCC system_header" at the top of the precompiled header does not
# bring them back, and turning the warnings off would hide them in our code
# too. Without a precompiled header GCC spends roughly a tenth of the
# optimised tree parsing these headers again.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(KELVANE_SHARED_PCH ON)
else()
  set(KELVANE_SHARED_PCH OFF)
endif()

if(KELVANE_SHARED_PCH)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/library_headers/anchor.cpp
       CONTENT "// Owns the libraries' shared precompiled header (cmake/PrecompiledHeaders.cmake).\n")
  add_library(kelvane_library_headers STATIC ${CMAKE_BINARY_DIR}/library_headers/anchor.cpp)
  target_link_libraries(kelvane_library_headers PRIVATE kelvane_warnings)
  target_precompile_headers(kelvane_library_headers PRIVATE
    <nlohmann/json.hpp>
    <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstring> <functional> <map>
    <memory> <mutex> <optional> <span> <string> <string_view> <thread> <unordered_map> <utility> <vector>)
endif()

# kelvane_library_headers_for(<target>): the library <target> reuses the
# libraries' precompiled header, where the tree has one.
function(kelvane_library_headers_for target)
  if(KELVANE_SHARED_PCH)
    target_precompile_headers(${target} REUSE_FROM kelvane_library_headers)
  endif()
endfunction()
