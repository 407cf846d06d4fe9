/*
 * Fills glad's GL entry points, resolving each name through gl_get_proc.
 */
#include "plugin_support/gl_loader.h"

#include <glad/gl.h>

#include "platform/gl_proc.h"

namespace kelvane {

bool load_gl() {
    return gladLoadGL(reinterpret_cast<GLADloadfunc>(gl_get_proc)) != 0;
}

}  // namespace kelvane
