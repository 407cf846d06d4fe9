#pragma once
#include <cstdint>

namespace kelvane::plugin::zephalo {

// The spectrum's GLSL 330 core stages: positions in canvas pixels through
// u_projection (attribute 0, a_position), colour per vertex passed through
// (attribute 1, a_bg_color).
extern const char* const SPECTRUM_VERTEX_SHADER;
extern const char* const SPECTRUM_FRAGMENT_SHADER;

// The shader id, or 0 after writing the compile log to standard error.
// `type` is GL_VERTEX_SHADER or GL_FRAGMENT_SHADER.
uint32_t compile_shader(uint32_t type, const char* source);

// Links the two stages and deletes them whatever the outcome. The program id,
// or 0 after writing the link log to standard error.
uint32_t link_program(uint32_t vertex_shader, uint32_t fragment_shader);

// Both stages compiled and linked: the program id, or 0 on any failure (the
// reason is on standard error; nothing is left behind).
uint32_t build_spectrum_program();

// Whether `program` names, in the current context, a linked program with the
// spectrum's inputs: after a context was replaced, the same name may stand
// for another program, or for none.
bool is_spectrum_program(uint32_t program);

}  // namespace kelvane::plugin::zephalo
