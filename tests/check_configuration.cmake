# Configures the tree with only devhost and vistrel (no tests, no benchmarks)
# and fails when that needs a library only other components use: those two
# must build on a machine without FFmpeg, cpp-httplib, libsodium, SQLite or
# KISS FFT. Run by CTest with SOURCE, BINARY and GENERATOR set.
file(REMOVE_RECURSE ${BINARY})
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
