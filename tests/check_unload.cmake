# Loads the plug-in LIB into the stand-in host HOST, runs a frame and quits:
# the host must exit 0 and print no sanitizer report (a leak at unload, as
# much as any other finding, fails it). WORK holds what the plug-in writes.
# A folder of this run's own: two runs of the suite on one tree (or a
# re-run while one is going) must not clear each other's.
get_filename_component(parent "${WORK}" DIRECTORY)
file(MAKE_DIRECTORY "${parent}")
execute_process(COMMAND mktemp -d "${WORK}-XXXXXX" OUTPUT_VARIABLE WORK OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
file(MAKE_DIRECTORY ${WORK}/appdata ${WORK}/home)
file(WRITE ${WORK}/commands.txt "quit\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env
          APPDATA=${WORK}/appdata HOME=${WORK}/home XDG_DATA_HOME=${WORK}/home/data
          XDG_CONFIG_HOME=${WORK}/home/config XDG_CACHE_HOME=${WORK}/home/cache
          # Announces, should a plug-in send any, stay on this machine.
          KELVANE_MURMEL_BROADCAST=127.255.255.255
          ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
          UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
          ${HOST} --plugin ${LIB}
  INPUT_FILE ${WORK}/commands.txt
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE rc
  TIMEOUT 240)
set(all "${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${LIB}: the host exited with ${rc}\n${all}")
endif()
if(all MATCHES "Sanitizer|runtime error:")
  message(FATAL_ERROR "${LIB}: a sanitizer report\n${all}")
endif()
if(NOT out MATCHES "loaded ")
  message(FATAL_ERROR "${LIB}: the host did not load it\n${all}")
endif()
file(REMOVE_RECURSE ${WORK})
message(STATUS "${LIB}: loaded, unloaded, exit 0, no sanitizer report")
