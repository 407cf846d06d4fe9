option(KELVANE_WERROR "Treat warnings as errors" ON)

# Strict warnings for the project's own targets (never for generated code).
add_library(kelvane_warnings INTERFACE)
target_compile_options(kelvane_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
  -Wold-style-cast -Wcast-align -Wunused -Woverloaded-virtual -Wnull-dereference
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
  $<$<BOOL:${KELVANE_WERROR}>:-Werror>)

# kelvane_target(<target>): the settings every project target shares.
function(kelvane_target target)
  target_link_libraries(${target} PRIVATE kelvane_warnings)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/include)
endfunction()
