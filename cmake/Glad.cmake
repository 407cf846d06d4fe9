# The OpenGL 3.3 core loader is generated at build time, never committed.
# Debian's interpreter carries the glad module; --reproducible keeps it offline.
# No extension: nothing here uses one, and a loader that knows all of them
# compares each against the driver's list every time a process loads GL
# (twice in a host with a GL plug-in: the host's context and the plug-in's).
set(GLAD_OUT ${CMAKE_BINARY_DIR}/glad)
add_custom_command(
  OUTPUT ${GLAD_OUT}/src/gl.c ${GLAD_OUT}/include/glad/gl.h
  COMMAND /usr/bin/python3 -m glad --quiet --reproducible --api gl:core=3.3 --extensions= --out-path ${GLAD_OUT} c
  COMMENT "Generating the OpenGL 3.3 core loader"
  VERBATIM)
add_library(kelvane_glad STATIC ${GLAD_OUT}/src/gl.c ${GLAD_OUT}/include/glad/gl.h)
target_include_directories(kelvane_glad SYSTEM PUBLIC ${GLAD_OUT}/include)
target_link_libraries(kelvane_glad PUBLIC kelvane::dl)
