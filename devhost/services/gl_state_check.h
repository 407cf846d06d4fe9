#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvane::devhost {

// The GL state a canvas draw callback must leave as it found it: what the
// terminal goes on drawing with once the callback returns.
struct GlDrawState {
    uint32_t program = 0;
    uint32_t vertex_array = 0;
    uint32_t array_buffer = 0;
    uint32_t texture_unit0 = 0;   // the 2D texture bound on unit 0
    uint32_t active_texture = 0;  // GL_TEXTURE0 + unit
    bool blend = false;
    uint32_t blend_src_rgb = 0, blend_dst_rgb = 0, blend_src_alpha = 0, blend_dst_alpha = 0;
    uint32_t blend_equation_rgb = 0, blend_equation_alpha = 0;
    bool scissor = false;
    std::array<int32_t, 4> scissor_box{};
    std::array<int32_t, 4> viewport{};
    bool depth_test = false;
    bool cull_face = false;

    bool operator==(const GlDrawState&) const = default;
};

// Reads it from the current context (the active unit is put back after unit 0 is read).
GlDrawState read_gl_draw_state();

// One phrase per difference, naming the state and both values:
// "program 7 (was 3)", "blend disabled (was enabled)".
std::vector<std::string> describe_gl_changes(const GlDrawState& before, const GlDrawState& after);

}  // namespace kelvane::devhost
