# Rooms: the files of a group (the stand-in host, murmel's transport) stand in
# rooms, each a static library of its own linked only to the rooms below it.
# The build keeps the rooms in two ways.
#
# A call up a room fails to link. On the link line of a program that has every
# room, a static library alone would still let one of its files call a room
# above it; so each room below the top is also linked whole (--whole-archive)
# into a small program with only the rooms below it, <group>_<room>_link_check,
# where a function that a room above defines is an undefined reference.
#
# An include of a room out of reach stops the build, whatever its spelling.
# Before a room's library is built, check_room_includes.cmake reads its files'
# includes, finds each header as the compiler does (beside the including file
# for a quoted one, then in the library's include folders) and stops on one
# that stands in a room this room does not stand on: "devhost/cli/x.h",
# <devhost/cli/x.h> and "../cli/x.h" all name the same file. It runs again only
# when one of the room's files changes, or what it is checked against (the
# rooms' files, the library's include folders).
#
# The rooms cost build time: each library is a translation unit of its own in
# a unity build, which parses the headers of the rooms below again and
# compiles again what they inline (with GCC at -O2, the host's rooms take
# over half as long again as the host as one). They are kept where the code
# is changed and tested: KELVANE_ROOM_LIBRARIES is on in every tree that builds
# the tests (the sanitized tree CI builds, a developer's tree). A tree without
# tests (the optimised tree of the demo and benchmarks, the fuzz tree) builds
# each group as one library, <group>, of the same files (in the fuzz tree, but
# those of a room APART, below), without the checks.
#
# A room at the bottom of its group that a fuzz target uses alone (the target
# of one parser) can be declared APART: in a tree that builds the fuzz targets
# it is then a library of its own, which the one library of a tree without
# rooms links, so that target compiles only that room. An APART room stands
# only on rooms APART, so the rooms such a target links are still all it
# compiles. A tree with neither rooms nor fuzz targets (the optimised tree)
# builds an APART room into the group's one library like any other: there
# nothing links it alone, and a library of its own would only parse the
# headers it shares with the rest of the group a second time.
#
# kelvane_room_library(<group> <room> [APART] [BELOW <room>...] [FOLDER <dir>]
#                      [HEADERS <file>...] SOURCES <file>... [INCLUDES <dir>...]
#                      [PUBLIC <item>...] [PRIVATE <item>...])
#   The library <group>_<room>, built from SOURCES, linked PUBLIC to the rooms
#   BELOW (declared before it: rooms are declared lowest first) and to PUBLIC,
#   PRIVATE to PRIVATE, with INCLUDES as its public include folders. The
#   room's files are its SOURCES and HEADERS, and every .h and .cpp file of
#   FOLDER (not of its subfolders) that no room names. An APART room stands
#   only on rooms APART.
# kelvane_room_group(<group> TOP <room>)
#   After the group's last room: <group>, an interface library over the top
#   room that the rest of the tree links, and the checks above.

# -DKELVANE_ROOM_LIBRARIES=ON or OFF decides it for a tree; otherwise it
# follows KELVANE_BUILD_TESTS, also when that is changed later.
if(NOT DEFINED KELVANE_ROOM_LIBRARIES)
  set(KELVANE_ROOM_LIBRARIES ${KELVANE_BUILD_TESTS})
endif()

function(kelvane_room_library group room)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "APART" "FOLDER" "BELOW;HEADERS;SOURCES;INCLUDES;PUBLIC;PRIVATE")
  if(ARG_UNPARSED_ARGUMENTS OR NOT ARG_SOURCES)
    message(FATAL_ERROR "kelvane_room_library(${group} ${room}): unknown arguments or no SOURCES")
  endif()
  set(lib ${group}_${room})
  if(ARG_APART)
    foreach(below IN LISTS ARG_BELOW)
      get_property(below_apart GLOBAL PROPERTY KELVANE_ROOM_APART_${group}_${below})
      if(NOT below_apart)
        message(FATAL_ERROR "kelvane_room_library(${group} ${room}): a room APART stands only on rooms APART "
                            "declared before it, and ${below} is none")
      endif()
    endforeach()
    set_property(GLOBAL PROPERTY KELVANE_ROOM_APART_${group}_${room} TRUE)
  endif()
  set(apart_library OFF)
  if(ARG_APART AND KELVANE_BUILD_FUZZ)
    set(apart_library ON)
  endif()
  if(KELVANE_ROOM_LIBRARIES OR apart_library)
    add_library(${lib} STATIC ${ARG_SOURCES})
    kelvane_target(${lib})
    target_include_directories(${lib} PUBLIC ${ARG_INCLUDES})
  endif()
  if(NOT KELVANE_ROOM_LIBRARIES)
    if(apart_library)
      list(TRANSFORM ARG_BELOW PREPEND ${group}_ OUTPUT_VARIABLE below_libs)
      target_link_libraries(${lib} PUBLIC ${below_libs} ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
      set_property(GLOBAL APPEND PROPERTY KELVANE_ROOMS_${group}_PUBLIC ${lib})
      return()
    endif()
    foreach(part SOURCES INCLUDES PUBLIC PRIVATE)
      set_property(GLOBAL APPEND PROPERTY KELVANE_ROOMS_${group}_${part} ${ARG_${part}})
    endforeach()
    return()
  endif()

  get_property(rooms GLOBAL PROPERTY KELVANE_ROOMS_${group})
  set(reach ${room})
  set(below_libs "")
  foreach(below IN LISTS ARG_BELOW)
    if(NOT below IN_LIST rooms)
      message(FATAL_ERROR "${lib} stands on the room ${below}, which is not declared before it")
    endif()
    get_property(below_reach GLOBAL PROPERTY KELVANE_ROOM_REACH_${group}_${below})
    list(APPEND reach ${below_reach})
    list(APPEND below_libs ${group}_${below})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  target_link_libraries(${lib} PUBLIC ${below_libs} ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})

  set(named "")
  foreach(file IN LISTS ARG_SOURCES ARG_HEADERS)
    cmake_path(ABSOLUTE_PATH file NORMALIZE)
    list(APPEND named ${file})
  endforeach()
  set(folder "")
  if(DEFINED ARG_FOLDER)
    set(folder ${ARG_FOLDER})
    cmake_path(ABSOLUTE_PATH folder NORMALIZE)
  endif()
  set_property(GLOBAL APPEND PROPERTY KELVANE_ROOMS_${group} ${room})
  set_property(GLOBAL PROPERTY KELVANE_ROOM_REACH_${group}_${room} ${reach})
  set_property(GLOBAL PROPERTY KELVANE_ROOM_NAMED_${group}_${room} ${named})
  set_property(GLOBAL PROPERTY KELVANE_ROOM_FOLDER_${group}_${room} ${folder})
endfunction()

function(kelvane_room_group group)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "TOP" "")
  if(NOT KELVANE_ROOM_LIBRARIES)
    foreach(part SOURCES INCLUDES PUBLIC PRIVATE)
      get_property(${part} GLOBAL PROPERTY KELVANE_ROOMS_${group}_${part})
      list(REMOVE_DUPLICATES ${part})
    endforeach()
    add_library(${group} STATIC ${SOURCES})
    kelvane_target(${group})
    target_include_directories(${group} PUBLIC ${INCLUDES})
    target_link_libraries(${group} PUBLIC ${PUBLIC} PRIVATE ${PRIVATE})
    return()
  endif()
  get_property(rooms GLOBAL PROPERTY KELVANE_ROOMS_${group})
  if(NOT ARG_TOP IN_LIST rooms)
    message(FATAL_ERROR "kelvane_room_group(${group}): TOP names no room of the group")
  endif()
  add_library(${group} INTERFACE)
  target_link_libraries(${group} INTERFACE ${group}_${ARG_TOP})

  # Which room each file stands in: the files a room names, then the rest of
  # each room's folder.
  foreach(room IN LISTS rooms)
    get_property(named GLOBAL PROPERTY KELVANE_ROOM_NAMED_${group}_${room})
    foreach(file IN LISTS named)
      set(key "room_of:${file}")
      if(DEFINED "${key}")
        message(FATAL_ERROR "${file} is named by two rooms of ${group}: ${${key}} and ${room}")
      endif()
      set("${key}" ${room})
      list(APPEND files_${room} ${file})
    endforeach()
  endforeach()
  foreach(room IN LISTS rooms)
    get_property(folder GLOBAL PROPERTY KELVANE_ROOM_FOLDER_${group}_${room})
    if(folder)
      file(GLOB found CONFIGURE_DEPENDS ${folder}/*.h ${folder}/*.cpp)
      foreach(file IN LISTS found)
        cmake_path(NORMAL_PATH file)
        if(NOT DEFINED "room_of:${file}")
          set("room_of:${file}" ${room})
          list(APPEND files_${room} ${file})
        endif()
      endforeach()
    endif()
  endforeach()

  if(NOT TARGET kelvane_room_link_check_main)
    add_library(kelvane_room_link_check_main OBJECT ${PROJECT_SOURCE_DIR}/cmake/room_link_check.cpp)
    kelvane_target(kelvane_room_link_check_main)
  endif()
  set(script ${PROJECT_SOURCE_DIR}/cmake/check_room_includes.cmake)
  foreach(room IN LISTS rooms)
    set(lib ${group}_${room})
    if(NOT room STREQUAL ARG_TOP)
      add_executable(${lib}_link_check)
      set_target_properties(${lib}_link_check PROPERTIES LINKER_LANGUAGE CXX)
      target_link_libraries(${lib}_link_check PRIVATE kelvane_room_link_check_main
                                                      "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
    endif()

    get_property(reach GLOBAL PROPERTY KELVANE_ROOM_REACH_${group}_${room})
    set(out_of_reach ${rooms})
    list(REMOVE_ITEM out_of_reach ${reach})
    if(NOT out_of_reach)
      continue()
    endif()
    # What the check reads, and what it reads it against: the files of the
    # rooms out of reach, and the include folders the compiler searches.
    set(rooms_file ${CMAKE_CURRENT_BINARY_DIR}/${lib}_rooms.cmake)
    set(content "set(room_name ${lib})\nset(out_of_reach [[${out_of_reach}]])\n")
    string(APPEND content "set(files [[${files_${room}}]])\n")
    string(APPEND content "set(include_dirs [[$<TARGET_PROPERTY:${lib},INCLUDE_DIRECTORIES>]])\n")
    foreach(other IN LISTS out_of_reach)
      foreach(file IN LISTS files_${other})
        string(APPEND content "set([[room_of:${file}]] ${other})\n")
      endforeach()
    endforeach()
    file(GENERATE OUTPUT ${rooms_file} CONTENT "${content}")
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${lib}_includes.checked)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DROOMS=${rooms_file} -DSTAMP=${stamp} -P ${script}
      DEPENDS ${files_${room}} ${rooms_file} ${script} VERBATIM)
    add_custom_target(${lib}_include_check DEPENDS ${stamp})
    add_dependencies(${lib} ${lib}_include_check)
  endforeach()
endfunction()
