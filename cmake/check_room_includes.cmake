# Run by the build (CMakeLists.txt): stops it when a file of the host's room
# ROOM (a folder of DIR) includes a header of a room in OUT_OF_REACH (rooms
# above it or beside it, by commas); touches STAMP otherwise.
string(REPLACE "," "|" rooms "${OUT_OF_REACH}")
file(GLOB files "${DIR}/${ROOM}/*.h" "${DIR}/${ROOM}/*.cpp")
set(found "")
foreach(file IN LISTS files)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"devhost/(${rooms})/")
  foreach(line IN LISTS lines)
    string(APPEND found "\n  ${file}: ${line}")
  endforeach()
endforeach()
if(NOT found STREQUAL "")
  message(FATAL_ERROR "devhost/${ROOM} includes a room it does not stand on (${rooms}):${found}")
endif()
file(TOUCH "${STAMP}")
