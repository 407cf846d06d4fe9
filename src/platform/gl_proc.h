#pragma once

extern "C" {
// Address of an OpenGL entry point, or null: the platform's GL procedure lookup
// first, then the exports of the system GL library already loaded in the
// process (it is never loaded here). Handed to the glad loader.
void* gl_get_proc(const char* name);
}

namespace kelvane::platform {

// The GL rendering context current on this thread, or null.
void* current_gl_context();

}  // namespace kelvane::platform
