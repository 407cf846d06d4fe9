# The OpenGL 3.3 core loader is generated at build time, never committed.
# Debian's interpreter carries the glad module; --reproducible keeps it offline.
set(GLAD_OUT ${CMAKE_BINARY_DIR}/glad)
add_custom_command(
  OUTPUT ${GLAD_OUT}/src/gl.c ${GLAD_OUT}/include/glad/gl.h
  COMMAND /usr/bin/python3 -m glad --quiet --reproducible --api gl:core=3.3 --out-path ${GLAD_OUT} c
  COMMENT "Generating the OpenGL 3.3 core loader"
  VERBATIM)
add_library(kelvane_glad STATIC ${GLAD_OUT}/src/gl.c ${GLAD_OUT}/include/glad/gl.h)
target_include_directories(kelvane_glad SYSTEM PUBLIC ${GLAD_OUT}/include)
target_link_libraries(kelvane_glad PUBLIC kelvane::dl)
