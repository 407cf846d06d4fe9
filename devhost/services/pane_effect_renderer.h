#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "devhost/services/pane_effect_program.h"
#include "plugin_support/gl_state_guard.h"

namespace kelvane::devhost {

// What the pass targets, the previous frames and the read-back pixels hold:
// 8 bits per channel as a terminal draws, or 32-bit floats, where a NaN or an
// infinity an effect produces survives to be seen.
enum class TargetFormat : uint8_t { rgba8, rgba32f };

struct GpuTexture {
    uint32_t id = 0;
    int width = 0, height = 0;
    TargetFormat format = TargetFormat::rgba8;

    explicit operator bool() const { return id != 0; }
};

// The host-provided inputs of one pass; textures by GL name.
struct PassInputs {
    uint32_t input = 0;                                    // u_input: the layer, or the previous pass's target
    uint32_t original = 0;                                 // u_original: the layer before the first pass
    uint32_t prev_frame = 0;                               // u_prev_frame: the attachment's previous output
    float time = 0.0f;                                     // u_time
    std::array<float, 2> cell_size{0, 0};                  // u_cell_size
    const std::vector<EffectTunable>* tunables = nullptr;  // set where the pass has a float of that name
};

// The host's own drawing of pane layers through effects: pass targets from a
// pool, a pass drawn into a target, layers blended over one another, pixels
// read back. Every call needs the host's context current and a
// HostRenderScope alive around it, so whatever was bound before comes back.
class EffectRenderer {
public:
    EffectRenderer() = default;
    EffectRenderer(const EffectRenderer&) = delete;
    EffectRenderer& operator=(const EffectRenderer&) = delete;

    // A target from the pool (made when none is free); linear filtering, clamped at the edges.
    GpuTexture acquire(int width, int height, TargetFormat format);
    void release(GpuTexture texture);

    // A texture outside the pool, for pictures and previous frames.
    GpuTexture make_texture(int width, int height, TargetFormat format);
    void upload(const GpuTexture& texture, const uint8_t* rgba);  // rows top first, width*height*4 bytes
    void destroy(GpuTexture& texture);

    // Draws the pass into `target` (its whole size), u_resolution being that size.
    void run_pass(const CompiledPass& pass, const GpuTexture& target, const PassInputs& in);
    // Resamples `source` over the whole of `target` (linear filtering).
    void copy(const GpuTexture& source, const GpuTexture& target);
    // Draws `source` over `target` with "over" blending (straight alpha).
    void blend_over(const GpuTexture& source, const GpuTexture& target);
    void clear(const GpuTexture& target);
    std::vector<float> read(const GpuTexture& source);  // RGBA floats, rows top first
    // A 1x1 texture of (0, 0, 0, 0): the previous frame before the first one.
    uint32_t transparent_texture();
    // The first GL error since the last call (0 for none); later ones are dropped.
    uint32_t take_error();

    // Frees every pooled and helper object in the current context.
    void release_all();
    // The context was replaced: every object is gone with it.
    void context_lost();
    size_t pooled() const;

private:
    bool ready();
    void bind_target(const GpuTexture& target);

    using PoolKey = std::tuple<int, int, TargetFormat>;
    std::map<PoolKey, std::vector<GpuTexture>> free_;
    uint32_t framebuffer_ = 0, vertex_array_ = 0, transparent_ = 0;
    CompiledPass copy_pass_;
};

// Saves the GL state the host's own rendering touches and puts it back when
// it goes: everything a plug-in's canvas draw relies on (see GlStateGuard),
// plus the framebuffer bindings, the pixel pack and unpack settings, the
// clear colour and the colour mask.
class HostRenderScope {
public:
    HostRenderScope();
    ~HostRenderScope();
    HostRenderScope(const HostRenderScope&) = delete;
    HostRenderScope& operator=(const HostRenderScope&) = delete;

private:
    GlStateGuard guard_{3};  // u_input, u_original and u_prev_frame use units 0 to 2
    int32_t draw_framebuffer_ = 0, read_framebuffer_ = 0;
    int32_t pack_buffer_ = 0, unpack_buffer_ = 0;
    int32_t pack_alignment_ = 4, unpack_alignment_ = 4, pack_row_length_ = 0, unpack_row_length_ = 0;
    std::array<float, 4> clear_colour_{};
    std::array<bool, 4> colour_mask_{true, true, true, true};
};

}  // namespace kelvane::devhost
