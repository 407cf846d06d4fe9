# kelvane_add_plugin(<name> SOURCES ...): a plug-in shared library whose only
# export is kelvane_plugin_init, whatever it links statically.
set(KELVANE_PLUGIN_VERSION_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/plugin.map)
function(kelvane_add_plugin name)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  kelvane_target(${name})
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins)
  target_link_options(${name} PRIVATE -Wl,--version-script=${KELVANE_PLUGIN_VERSION_SCRIPT} -Wl,--exclude-libs,ALL)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${KELVANE_PLUGIN_VERSION_SCRIPT})
  set_property(GLOBAL APPEND PROPERTY KELVANE_PLUGINS ${name})
endfunction()
