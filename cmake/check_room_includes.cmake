# Run by the build for one room (Rooms.cmake): ROOMS names the file that says
# which room it is (room_name), its files (files), the include folders its
# library is compiled with (include_dirs) and the room of each file it may not
# include (room_of:<path>). Each include is found as the compiler finds it: a
# quoted one beside the including file first, then in each include folder in
# turn; the first file that exists is the one included. The build stops when
# that file stands in a room out of reach; STAMP is touched otherwise.
include("${ROOMS}")
list(REMOVE_DUPLICATES include_dirs)
set(found "")
foreach(file IN LISTS files)
  # Only a .h or .cpp file can stand in a room: <vector> and the like are
  # passed over unread.
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]*\\.(h|cpp)[>\"]")
  if(NOT lines)
    continue()
  endif()
  cmake_path(GET file PARENT_PATH beside)
  foreach(line IN LISTS lines)
    string(REGEX MATCH "include[ \t]*([<\"])([^>\"]*)" _ "${line}")
    set(spelled "${CMAKE_MATCH_2}")
    if(CMAKE_MATCH_1 STREQUAL "\"")
      set(folders "${beside}" ${include_dirs})
    else()
      set(folders ${include_dirs})
    endif()
    foreach(folder IN LISTS folders)
      set(candidate "${folder}/${spelled}")
      cmake_path(NORMAL_PATH candidate)
      set(key "room_of:${candidate}")
      if(DEFINED "${key}")
        string(APPEND found "\n  ${file}: ${line}  (${candidate}, room ${${key}})")
        break()
      endif()
      if(EXISTS "${candidate}")
        break()
      endif()
    endforeach()
  endforeach()
endforeach()
if(NOT found STREQUAL "")
  list(JOIN out_of_reach "|" rooms)
  message(FATAL_ERROR "${room_name} includes a header of a room it does not stand on (${rooms}):${found}")
endif()
file(TOUCH "${STAMP}")
