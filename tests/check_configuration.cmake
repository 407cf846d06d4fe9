# Configures the tree with only devhost and vistrel (no tests, no benchmarks)
# and fails when that needs a library only other components use: those two
# must build on a machine without FFmpeg, cpp-httplib, libsodium, SQLite or
# KISS FFT. Run by CTest with SOURCE, BINARY and GENERATOR set.
# A folder of this run's own: two runs of the suite on one tree (or a
# re-run while one is going) must not clear each other's.
get_filename_component(parent "${BINARY}" DIRECTORY)
file(MAKE_DIRECTORY "${parent}")
execute_process(COMMAND mktemp -d "${BINARY}-XXXXXX" OUTPUT_VARIABLE BINARY OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR} "-DKELVANE_COMPONENTS=devhost;vistrel"
          -DKELVANE_BUILD_TESTS=OFF -DKELVANE_BUILD_BENCH=OFF
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring devhost and vistrel alone failed:\n${out}")
endif()
file(STRINGS ${BINARY}/CMakeCache.txt looked_for REGEX "FFMPEG|HTTPLIB|SODIUM|SQLITE3|KISSFFT")
if(looked_for)
  message(FATAL_ERROR "devhost and vistrel alone looked for other components' libraries:\n${looked_for}")
endif()
file(REMOVE_RECURSE ${BINARY})
message(STATUS "devhost and vistrel configure without the other components' libraries")
