#pragma once

namespace kelvane {

// Loads the OpenGL 3.3 core entry points through gl_get_proc. Returns false
// when the loader finds no usable GL.
[[nodiscard]] bool load_gl();

}  // namespace kelvane
