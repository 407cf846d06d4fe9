# The tree's components, each in a folder of its own and added as it exists.
# KELVANE_COMPONENTS narrows a tree to some of them (e.g. "devhost;vistrel"):
# only those, the components they need and the libraries they use are looked
# for and built. Component names are folder names.
set(KELVANE_COMPONENTS "" CACHE STRING "Components to configure, by folder name (empty: every one)")

# Folders, in the order they are added.
set(KELVANE_COMPONENT_DIRS
  devhost dusklet src/debug plugins/media-common plugins/murmel plugins/rivulo plugins/zephalo
  plugins/lumetta plugins/korvid plugins/tallyo tools/vistrel)

# Components a component cannot be built without.
set(KELVANE_NEEDS_rivulo debug dusklet media-common)
set(KELVANE_NEEDS_media-common debug)

# KELVANE_ENABLED_COMPONENTS: the names to add; KELVANE_ALL_COMPONENTS: every known name.
set(KELVANE_ALL_COMPONENTS "")
set(present "")
foreach(dir IN LISTS KELVANE_COMPONENT_DIRS)
  get_filename_component(name ${dir} NAME)
  list(APPEND KELVANE_ALL_COMPONENTS ${name})
  if(EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    list(APPEND present ${name})
  endif()
endforeach()

if(KELVANE_COMPONENTS STREQUAL "")
  set(wanted ${present})
else()
  set(wanted ${KELVANE_COMPONENTS})
  foreach(name IN LISTS wanted)
    if(NOT name IN_LIST KELVANE_ALL_COMPONENTS)
      message(FATAL_ERROR "KELVANE_COMPONENTS names \"${name}\"; known: ${KELVANE_ALL_COMPONENTS}")
    endif()
  endforeach()
endif()
# Tests and benchmarks run plug-ins (and GL) in the development host.
if(KELVANE_BUILD_TESTS OR KELVANE_BUILD_BENCH)
  list(APPEND wanted devhost)
endif()
# Add what the wanted components need, until nothing more is added.
set(KELVANE_ENABLED_COMPONENTS "")
while(wanted)
  list(POP_FRONT wanted name)
  if(name IN_LIST KELVANE_ENABLED_COMPONENTS OR NOT name IN_LIST present)
    continue()
  endif()
  list(APPEND KELVANE_ENABLED_COMPONENTS ${name})
  list(APPEND wanted ${KELVANE_NEEDS_${name}})
endwhile()
message(STATUS "Components: ${KELVANE_ENABLED_COMPONENTS}")

# kelvane_wanted_folder(<folder name> <out>): a tests/, bench/ or fuzz/ folder
# is added unless it belongs to a component that is not configured.
function(kelvane_wanted_folder name out)
  if(name IN_LIST KELVANE_ALL_COMPONENTS AND NOT name IN_LIST KELVANE_ENABLED_COMPONENTS)
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()
