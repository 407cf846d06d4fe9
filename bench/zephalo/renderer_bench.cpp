// One renderer frame (build the triangles, upload, draw) against a bare
// glBufferSubData of the same bytes, on the development host's headless GL
// context, timed side by side in one run. Both wait for the GL to finish, so
// the "ratio" counter compares whole frames with the bare upload; on a software
// rasteriser the draw's pixels dominate, so "build_us" shows the CPU side (the
// triangles alone) as well.

#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "devhost/base/gl_context.h"
#include "tests/support/bench_clock.h"
#include "zephalo/render/spectrum_shader.h"
#include "zephalo/render/visualizer_renderer.h"

namespace {

using namespace kelvane::plugin::zephalo;
using kelvane::bench::Clock;
using kelvane::bench::seconds;

struct Gl {
    std::unique_ptr<kelvane::devhost::GlContext> context;
    GLuint fbo = 0, color = 0;
};

// Made once for the process: a context and a framebuffer to draw into.
Gl* gl() {
    static Gl g = [] {
        Gl made;
        std::string error;
        made.context = kelvane::devhost::GlContext::create(&error);
        if (!made.context) return made;
        glGenFramebuffers(1, &made.fbo);
        glGenTextures(1, &made.color);
        glBindTexture(GL_TEXTURE_2D, made.color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2048, 1024, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, made.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, made.color, 0);
        return made;
    }();
    return g.context ? &g : nullptr;
}

void frame_against_upload(benchmark::State& state, const std::vector<float>& smoothed, const std::vector<float>& peaks,
                          CanvasRect rect, DrawMode mode) {
    if (!gl()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    ShaderProgram shader(build_spectrum_program());
    VisualizerRenderer renderer;
    renderer.init(&shader);
    VisualizerStyle style;
    const SpectrumLook look{&style, true, mode, 2.0f, 6.0f};
    const SpectrumLevels levels{smoothed, peaks};
    const auto projection = canvas_projection(rect.width, rect.height);

    // Warm-up frame: the vertex buffer reaches its size, the bare buffer gets the same.
    renderer.draw(levels, rect, projection, look);
    const std::vector<ColorVertex> same = renderer.vertices();
    const auto bytes = static_cast<GLsizeiptr>(same.size() * sizeof(ColorVertex));
    GLuint bare = 0;
    glGenBuffers(1, &bare);
    glBindBuffer(GL_ARRAY_BUFFER, bare);
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
    glFinish();

    glViewport(0, 0, std::min(rect.width, 2048), std::min(rect.height, 1024));
    std::vector<ColorVertex> scratch;
    double frame_s = 0;
    double bare_s = 0;
    double build_s = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        renderer.draw(levels, rect, projection, look);
        glFinish();
        const auto t1 = Clock::now();
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, same.data());
        glFinish();
        const auto t2 = Clock::now();
        scratch.clear();
        build_spectrum(scratch, levels, rect, look);
        const auto t3 = Clock::now();
        benchmark::DoNotOptimize(scratch.data());
        frame_s += seconds(t1 - t0);
        bare_s += seconds(t2 - t1);
        build_s += seconds(t3 - t2);
        state.SetIterationTime(seconds(t1 - t0));
    }
    glDeleteBuffers(1, &bare);
    renderer.release_gl();
    state.counters["vertices"] = static_cast<double>(same.size());
    state.counters["ratio"] = bare_s > 0 ? frame_s / bare_s : 0.0;
    state.counters["bare_us"] = bare_s / static_cast<double>(state.iterations()) * 1e6;
    state.counters["build_us"] = build_s / static_cast<double>(state.iterations()) * 1e6;
}

void BM_BarsFrame512(benchmark::State& state) {
    std::vector<float> smoothed(512), peaks(512);
    for (size_t i = 0; i < smoothed.size(); ++i) {
        smoothed[i] = 0.5f + 0.45f * std::sin(static_cast<float>(i) * 0.05f);
        peaks[i] = std::min(smoothed[i] + 0.05f, 1.0f);
    }
    // 4 px a bar, so every bar is a full rounded bar with its peak: 48 vertices.
    frame_against_upload(state, smoothed, peaks, {0, 0, 2048, 400}, DrawMode::bars);
}

void BM_DottedWorstCase(benchmark::State& state) {
    std::vector<float> smoothed(512), peaks(512);
    for (size_t i = 0; i < smoothed.size(); ++i) {
        smoothed[i] = i % 2 ? 1.0f : 0.0f;
        peaks[i] = i % 2 ? 0.0f : 1.0f;
    }
    // Every segment spans the whole of a tall canvas: the dot limit decides.
    frame_against_upload(state, smoothed, peaks, {0, 0, 2048, 4096}, DrawMode::dotted);
}

BENCHMARK(BM_BarsFrame512)->UseManualTime();
BENCHMARK(BM_DottedWorstCase)->UseManualTime();

}  // namespace
