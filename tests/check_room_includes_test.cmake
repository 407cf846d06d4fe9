# The room include check (cmake/check_room_includes.cmake, SCRIPT) against a
# group of two rooms, low below high, made in a folder of WORK: each way of
# spelling an include of high's header from a file of low stops it, and what
# low may include passes. Run by CTest.
get_filename_component(parent "${WORK}" DIRECTORY)
file(MAKE_DIRECTORY "${parent}")
execute_process(COMMAND mktemp -d "${WORK}-XXXXXX" OUTPUT_VARIABLE WORK OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(src ${WORK}/src)
file(WRITE ${src}/grp/high/up.h "#pragma once\n")
file(WRITE ${src}/grp/low/own.h "#pragma once\n")
# high's both.h has a namesake beside the including file, which a quoted
# include finds first, as the compiler does; an include in angle brackets
# looks only in the include folders.
file(WRITE ${src}/grp/high/both.h "#pragma once\n")
file(WRITE ${src}/grp/low/grp/high/both.h "#pragma once\n")
set(including ${src}/grp/low/own.cpp)
file(WRITE ${WORK}/rooms.cmake "set(room_name grp_low)\nset(out_of_reach high)\nset(files [[${including}]])\n"
     "set(include_dirs [[${src};${src}/grp]])\nset([[room_of:${src}/grp/high/up.h]] high)\n"
     "set([[room_of:${src}/grp/high/both.h]] high)\n")

# Each row: whether the check stops, then the line written in the file.
set(rows
  "stops|#include \"grp/high/up.h\""
  "stops|#include <grp/high/up.h>"
  "stops|#include \"../high/up.h\""
  "stops|#include \"high/up.h\""
  "stops|#include <high/up.h>"
  "stops|  #  include \"./../low/../high/up.h\""
  "passes|#include \"grp/low/own.h\""
  "passes|#include \"own.h\""
  "passes|#include <vector>"
  "stops|#include <grp/high/both.h>"
  "passes|#include \"grp/high/both.h\""
  "passes|// #include \"grp/high/up.h\"")
set(failures "")
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 expected)
  list(GET row 1 line)
  file(WRITE ${including} "${line}\n")
  file(REMOVE ${WORK}/stamp)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOMS=${WORK}/rooms.cmake -DSTAMP=${WORK}/stamp -P ${SCRIPT}
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
  if(expected STREQUAL "stops")
    if(rc EQUAL 0 OR NOT out MATCHES "grp_low includes a header of a room it does not stand on"
       OR NOT out MATCHES "room high\\)")
      string(APPEND failures "\n  ${line}: should stop the build naming room high; it gave ${rc}:\n${out}")
    endif()
  elseif(NOT rc EQUAL 0 OR NOT EXISTS ${WORK}/stamp)
    string(APPEND failures "\n  ${line}: should pass; it gave ${rc}:\n${out}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
if(failures)
  message(FATAL_ERROR "the room include check read includes wrongly:${failures}")
endif()
