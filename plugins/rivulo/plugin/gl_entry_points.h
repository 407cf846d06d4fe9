#pragma once
// Whether plugin_init's GL loader found the OpenGL entry points. A host
// without GL still loads rivulo; its panels then draw nothing rather than call
// through null function pointers.

namespace kelvane::plugin::rivulo {

bool gl_entry_points_loaded();
void set_gl_entry_points_loaded(bool loaded);

}  // namespace kelvane::plugin::rivulo
