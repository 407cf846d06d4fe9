#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "zephalo/analysis/fft_analyzer.h"
#include "zephalo/config/visualizer_config.h"
#include "zephalo/render/color_vertex.h"
#include "zephalo/render/shader_program.h"
#include "zephalo/render/spectrum_geometry.h"

namespace kelvane::plugin::zephalo {

// Draws the spectrum into the current framebuffer: the frame's triangles built
// on the CPU, one buffer upload, one draw call. One vertex buffer serves every
// GL context the canvas is drawn in (the host shares objects between its
// windows); vertex arrays cannot be shared, so each context gets its own.
//
// Every GL operation needs a context current and restores the program, array
// buffer and vertex array bindings it changed.
class VisualizerRenderer {
public:
    static constexpr size_t kInitialBufferBytes = 18432;  // 768 vertices, 16 full bars

    VisualizerRenderer() = default;
    ~VisualizerRenderer();
    VisualizerRenderer(const VisualizerRenderer&) = delete;
    VisualizerRenderer& operator=(const VisualizerRenderer&) = delete;

    // Makes the vertex buffer and the current context's vertex array. The
    // shader is borrowed and must outlive the renderer's use of it.
    void init(ShaderProgram* shader);

    // The current context's vertex array, made on first use.
    uint32_t vao_for_current_context();

    void render(const FftAnalyzer& analyzer, const CanvasRect& rect, const std::array<float, 16>& projection,
                const VisualizerConfig& config);
    void draw(const FftAnalyzer& analyzer, const CanvasRect& rect, const std::array<float, 16>& projection,
              const VisualizerStyle& style, bool show_peaks, DrawMode draw_mode, float line_thickness,
              float dot_spacing);
    void draw(const SpectrumLevels& levels, const CanvasRect& rect, const std::array<float, 16>& projection,
              const SpectrumLook& look);

    // Puts the vertices at the start of the vertex buffer, growing it to twice
    // what is needed when it is too small (it never shrinks). Draws nothing.
    void upload(std::span<const ColorVertex> vertices);

    // Deletes the vertex buffer and the current context's vertex array. The
    // vertex arrays of other contexts cannot be deleted from here and are
    // forgotten. Drawing does nothing afterwards.
    void release_gl();

    // Lets go of the buffer and every vertex array after the host lost the GL
    // context they lived in; nothing is deleted (their names may already stand
    // for other objects in the new context). The shader stays borrowed, and
    // init makes them again.
    void forget_gl();

    // Whether the current context is one the renderer has drawn in (or made
    // its buffer in).
    bool knows_current_context() const;

    uint32_t vbo() const { return vbo_; }
    size_t vbo_capacity() const { return vbo_capacity_; }
    const std::unordered_map<const void*, uint32_t>& vao_by_context() const { return vao_by_context_; }
    // The triangles of the last draw.
    const std::vector<ColorVertex>& vertices() const { return vertices_; }

private:
    void upload_bound(std::span<const ColorVertex> vertices);

    uint32_t vbo_ = 0;
    size_t vbo_capacity_ = 0;
    ShaderProgram* shader_ = nullptr;
    std::unordered_map<const void*, uint32_t> vao_by_context_;
    std::vector<ColorVertex> vertices_;
};

// The projection of a canvas: pixels with y growing downward onto the whole
// viewport (an orthographic left 0, right width, top 0, bottom height).
std::array<float, 16> canvas_projection(int32_t width, int32_t height);

}  // namespace kelvane::plugin::zephalo
