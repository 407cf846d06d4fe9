#pragma once
#include <cstdint>

namespace kelvane::plugin::zephalo {

// The spectrum's GLSL 330 core stages: positions in canvas pixels through
// u_projection (attribute 0, a_position), colour per vertex passed through
// (attribute 1, a_bg_color).
extern const char* const SPECTRUM_VERTEX_SHADER;
extern const char* const SPECTRUM_FRAGMENT_SHADER;

// Both stages compiled and linked: the program id, or 0 on any failure (the
// reason is on standard error; nothing is left behind).
uint32_t build_spectrum_program();

// Whether `program` names, in the current context, a linked program with the
// spectrum's inputs: after a context was replaced, the same name may stand
// for another program, or for none.
bool is_spectrum_program(uint32_t program);

}  // namespace kelvane::plugin::zephalo
