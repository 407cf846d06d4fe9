#pragma once
#include <array>
#include <cstdint>

namespace kelvane {

// Saves, when made, the GL state a draw touches and puts it back when it
// goes, so a canvas draw callback leaves the host's state as it found it:
// program, the 2D texture of each unit the draw uses and the active unit,
// array buffer, vertex array, blending (enable, separate functions and
// equations), scissor test and box, viewport, depth test and face culling.
// A program the host deleted while it was current is never named again: it is
// gone once the draw used another, and the host then gets program 0 back.
//
//     void draw(const CanvasInfo* info, void* user) {
//         kelvane::GlStateGuard guard;  // or GlStateGuard guard(2) for units 0 and 1
//         ... bind, set, draw ...
//     }                                 // the host's state is back here
//
// Needs the GL entry points loaded (kelvane::load_gl); without them it does nothing.
class GlStateGuard {
public:
    static constexpr int kMaxTextureUnits = 8;

    // `texture_units`: the draw binds textures on units 0 to texture_units - 1
    // (clamped to 1..kMaxTextureUnits).
    explicit GlStateGuard(int texture_units = 1);
    ~GlStateGuard();
    GlStateGuard(const GlStateGuard&) = delete;
    GlStateGuard& operator=(const GlStateGuard&) = delete;

private:
    bool active_ = false;
    int units_ = 1;
    int32_t program_ = 0;
    bool program_deleted_ = false;
    int32_t active_texture_ = 0;
    std::array<int32_t, kMaxTextureUnits> textures_{};
    int32_t array_buffer_ = 0;
    int32_t vertex_array_ = 0;
    bool blend_ = false;
    int32_t blend_src_rgb_ = 0, blend_dst_rgb_ = 0, blend_src_alpha_ = 0, blend_dst_alpha_ = 0;
    int32_t blend_equation_rgb_ = 0, blend_equation_alpha_ = 0;
    bool scissor_ = false;
    std::array<int32_t, 4> scissor_box_{};
    std::array<int32_t, 4> viewport_{};
    bool depth_test_ = false;
    bool cull_face_ = false;
};

}  // namespace kelvane
