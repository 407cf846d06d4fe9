/*
 * Builds the spectrum's triangles on the CPU each frame and draws them with one upload and one
 * glDrawArrays call. It uses a single vertex buffer plus one vertex array per GL context, keyed by
 * the platform's current-context pointer. init must run before drawing: it makes the buffer, sizes
 * it to kInitialBufferBytes and makes the first vertex array. draw returns early until both a
 * shader and a buffer exist. release_gl deletes what it can in the current context, while
 * forget_gl only drops the names after a lost context so that init can build them afresh.
 */
#include "zephalo/render/visualizer_renderer.h"

#include <glad/gl.h>

#include <algorithm>
#include <cstddef>

#include "platform/gl_proc.h"
#include "plugin_support/gl_state_guard.h"

namespace kelvane::plugin::zephalo {
namespace {

// Callers hold a GlStateGuard: the host draws its own things around the
// canvas callback, so whatever binding the renderer changes goes back.
GLuint vao_for(std::unordered_map<const void*, uint32_t>& vaos, GLuint vbo) {
    // The cache key is the current context, so a context seen for the first time gets its own
    // vertex array on the shared buffer.
    const void* context = platform::current_gl_context();
    if (auto it = vaos.find(context); it != vaos.end()) return it->second;
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    // The vertex array is bound before the buffer and the attribute pointers so it records both.
    // The layout matches the shader: attribute 0 is two floats from x, attribute 1 is four floats
    // from r, and vertices are sizeof(ColorVertex) apart.
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    constexpr auto stride = static_cast<GLsizei>(sizeof(ColorVertex));
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(ColorVertex, x)));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(ColorVertex, r)));
    glEnableVertexAttribArray(1);
    vaos.emplace(context, vao);
    return vao;
}

}  // namespace

VisualizerRenderer::~VisualizerRenderer() {
    release_gl();
}

void VisualizerRenderer::init(ShaderProgram* shader) {
    shader_ = shader;
    // A second init only swaps the borrowed shader; the buffer and vertex arrays already made are
    // kept.
    if (vbo_ != 0) return;
    GlStateGuard guard;
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Storage is allocated without data; upload_bound fills it later with glBufferSubData.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kInitialBufferBytes), nullptr, GL_DYNAMIC_DRAW);
    vbo_capacity_ = kInitialBufferBytes;
    vao_for(vao_by_context_, vbo_);
}

uint32_t VisualizerRenderer::vao_for_current_context() {
    if (vbo_ == 0) return 0;
    GlStateGuard guard;
    return vao_for(vao_by_context_, vbo_);
}

void VisualizerRenderer::render(const FftAnalyzer& analyzer, const CanvasRect& rect,
                                const std::array<float, 16>& projection, const VisualizerConfig& config) {
    draw(analyzer, rect, projection, config.style, config.show_peaks, config.draw_mode, config.line_thickness,
         config.dot_spacing);
}

void VisualizerRenderer::draw(const FftAnalyzer& analyzer, const CanvasRect& rect,
                              const std::array<float, 16>& projection, const VisualizerStyle& style, bool show_peaks,
                              DrawMode draw_mode, float line_thickness, float dot_spacing) {
    draw(SpectrumLevels{analyzer.smoothed(), analyzer.peaks()}, rect, projection,
         SpectrumLook{&style, show_peaks, draw_mode, line_thickness, dot_spacing});
}

void VisualizerRenderer::draw(const SpectrumLevels& levels, const CanvasRect& rect,
                              const std::array<float, 16>& projection, const SpectrumLook& look) {
    // Without init, or after release_gl or forget_gl, nothing is built or drawn.
    if (!shader_ || vbo_ == 0) return;
    vertices_.clear();
    // Bars mode never outgrows this, so a steady frame allocates nothing.
    vertices_.reserve(kMaxBarVertices * std::min(levels.smoothed.size(), levels.peaks.size()));
    build_spectrum(vertices_, levels, rect, look);
    // An empty frame touches no GL state at all.
    if (vertices_.empty()) return;

    GlStateGuard guard;
    glBindVertexArray(vao_for(vao_by_context_, vbo_));
    // The array buffer binding is not part of the vertex array's state, so it is bound here for
    // upload_bound's glBufferData and glBufferSubData.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    upload_bound(vertices_);
    glUseProgram(shader_->program());
    set_uniform_mat4(*shader_, "u_projection", projection);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size()));
}

void VisualizerRenderer::upload(std::span<const ColorVertex> vertices) {
    if (vbo_ == 0 || vertices.empty()) return;
    GlStateGuard guard;
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    upload_bound(vertices);
}

// Expects vbo_ bound to GL_ARRAY_BUFFER; upload and draw bind it first. Example: with capacity
// 18432, a 20000-byte frame reallocates to 40000 bytes, and later frames up to that size only
// overwrite the start.
void VisualizerRenderer::upload_bound(std::span<const ColorVertex> vertices) {
    const size_t bytes = vertices.size_bytes();
    if (vbo_capacity_ < bytes) {
        // Twice the need, so a slowly growing frame does not reallocate every time.
        vbo_capacity_ = bytes * 2;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vbo_capacity_), nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices.data());
}

void VisualizerRenderer::release_gl() {
    if (vbo_ != 0) {
        glDeleteBuffers(1, &vbo_);
        vbo_ = 0;
    }
    if (!vao_by_context_.empty()) {
        const void* current = platform::current_gl_context();
        // Names from other contexts are not deleted here, since the same name may belong to a
        // different object in the current context.
        for (const auto& [context, vao] : vao_by_context_) {
            if (context == current && vao != 0) glDeleteVertexArrays(1, &vao);
        }
        vao_by_context_.clear();
    }
    vbo_capacity_ = 0;
    // Unlike forget_gl, this also drops the shader, so init must be given one again.
    shader_ = nullptr;
}

void VisualizerRenderer::forget_gl() {
    // Nothing is deleted; the next init sees vbo_ as 0 and makes a new buffer.
    vbo_ = 0;
    vbo_capacity_ = 0;
    vao_by_context_.clear();
}

bool VisualizerRenderer::knows_current_context() const {
    return vao_by_context_.count(platform::current_gl_context()) != 0;
}

std::array<float, 16> canvas_projection(int32_t width, int32_t height) {
    std::array<float, 16> m{};
    // A non-positive size is treated as 1 to avoid dividing by zero. Example with 800 by 600: x
    // 800 maps to 800 × 0.0025 − 1 = 1, y 0 maps to 1 (top), and y 600 maps to −600/300 + 1 = −1
    // (bottom).
    m[0] = 2.0f / static_cast<float>(width > 0 ? width : 1);
    m[5] = -2.0f / static_cast<float>(height > 0 ? height : 1);
    m[10] = -1.0f;
    m[12] = -1.0f;
    m[13] = 1.0f;
    m[15] = 1.0f;
    return m;
}

}  // namespace kelvane::plugin::zephalo
