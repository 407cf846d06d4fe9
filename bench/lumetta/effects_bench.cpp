// One frame of each built-in effect at its defaults on a 1280x800 layer,
// against a pass-through shader on the same layer of a second pane, each
// rendered by the development host and waited for, side by side in one run.
// The "ratio" counter is the effect's frame time over the pass-through's:
// what the effect costs beyond the host's own work of getting a layer through
// one pass. "Cursor Glow" at radius 30 (its largest disc) is reported apart.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "devhost/core/host.h"
#include "devhost/ops/service_catalogue.h"
#include "devhost/services/pane_effects.h"
#include "lumetta/effects/builtin_effects.h"
#include "lumetta/plugin/fx_plugin_state.h"
#include "lumetta/plugin/lumetta_plugin.h"
#include "tests/support/bench_clock.h"

namespace {

using namespace kelvane::devhost;
namespace lumetta = kelvane::plugin::lumetta;
using kelvane::bench::Clock;
using kelvane::bench::seconds;

constexpr int kWidth = 1280, kHeight = 800;

constexpr const char* kPassThrough = R"(#version 330 core
in vec2 v_texcoord;
out vec4 frag_color;
uniform sampler2D u_input;
void main() { frag_color = texture(u_input, v_texcoord); }
)";

const PluginDescriptor kBaselineOwner = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Made once for the process: the host with lumetta running, the pass-through
// effect, and two panes showing the same sample session.
struct Bench {
    std::unique_ptr<Host> host;
    Plugin* lumetta = nullptr;
    uint32_t pass_through = 0;
    int32_t effect_pane = 0, baseline_pane = 0;
    std::string error;
};

Bench& bench() {
    static Bench b = [] {
        Bench made;
        HostOptions options;
        options.echo_faults = true;
        made.host = std::make_unique<Host>(service_catalogue(), options);
        if (!made.host->gl().context()) {
            made.error = "no headless GL context: " + made.host->gl().error();
            return made;
        }
        made.lumetta =
            made.host->roster().add(&kelvane::PluginEntry<lumetta::LumettaPlugin>::descriptor(), {}, &made.error);
        PluginOptions owner_options;
        owner_options.name = "baseline";
        Plugin* owner = made.host->roster().add(&kBaselineOwner, owner_options, &made.error);
        if (!made.lumetta || !owner) return made;
        PaneEffects& fx = made.host->service<PaneEffects>();
        std::string compile_error;
        made.pass_through = fx.create(*owner, "pass-through", {kPassThrough}, {1.0f}, &compile_error);
        if (!made.pass_through) made.error = compile_error;
        made.effect_pane = fx.add_pane({kWidth, kHeight, 8.0f, 16.0f});
        made.baseline_pane = fx.add_pane({kWidth, kHeight, 8.0f, 16.0f});
        auto pictures = sample_terminal_pictures(kWidth, kHeight, 8, 16);
        for (int32_t l = 0; l < kPaneLayers; ++l) {
            fx.set_picture(made.effect_pane, l, pictures[static_cast<size_t>(l)]);
            fx.set_picture(made.baseline_pane, l, pictures[static_cast<size_t>(l)]);
        }
        fx.set_time(1.25);
        return made;
    }();
    return b;
}

const lumetta::EffectEntry* entry_named(const std::string& name) {
    if (!lumetta::fx_state()) return nullptr;
    for (const lumetta::EffectEntry& e : lumetta::fx_state()->effects) {
        if (e.name == name) return &e;
    }
    return nullptr;
}

void frame_against_pass_through(benchmark::State& state, const std::string& name, float glow_radius) {
    Bench& b = bench();
    const lumetta::EffectEntry* e = entry_named(name);
    if (!b.error.empty() || !e) {
        state.SkipWithError((b.error.empty() ? "no effect " + name : b.error).c_str());
        return;
    }
    PaneEffects& fx = b.host->service<PaneEffects>();
    HostEffect& effect = *fx.effect(e->id);
    HostEffect& baseline = *fx.effect(b.pass_through);
    float kept_radius = 0;
    if (glow_radius > 0) {
        kept_radius = effect.tunable("u_glow_radius")->value;
        fx.set_param(effect, "u_glow_radius", glow_radius);
    }
    fx.attach(effect, b.effect_pane, e->layer);
    fx.attach(baseline, b.baseline_pane, e->layer);
    RenderOptions gpu_only;
    gpu_only.read_back = false;
    // Warm-up, twice: targets reach the pool, programs are made, pictures are
    // uploaded, and the second frame reads a real previous frame (the driver
    // may build the shader again for it).
    for (int i = 0; i < 2; ++i) {
        fx.render(b.effect_pane, e->layer, gpu_only);
        fx.render(b.baseline_pane, e->layer, gpu_only);
    }
    fx.finish_gpu();

    double effect_s = 0, baseline_s = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        fx.render(b.effect_pane, e->layer, gpu_only);
        fx.finish_gpu();
        const auto t1 = Clock::now();
        fx.render(b.baseline_pane, e->layer, gpu_only);
        fx.finish_gpu();
        const auto t2 = Clock::now();
        effect_s += seconds(t1 - t0);
        baseline_s += seconds(t2 - t1);
        state.SetIterationTime(seconds(t1 - t0));
    }
    state.counters["ratio"] = baseline_s > 0 ? effect_s / baseline_s : 0.0;
    state.counters["pass_through_ms"] = baseline_s / static_cast<double>(state.iterations()) * 1e3;

    fx.detach(effect, b.effect_pane, e->layer);
    fx.detach(baseline, b.baseline_pane, e->layer);
    if (glow_radius > 0) fx.set_param(effect, "u_glow_radius", kept_radius);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<std::string> names;
    for (size_t i = 0; i < lumetta::builtin_effect_count; ++i) names.emplace_back(lumetta::builtin_effects[i].name);
    for (size_t i = 0; i < lumetta::multi_pass_effect_count; ++i)
        names.emplace_back(lumetta::multi_pass_effects[i].name);
    for (const std::string& name : names) {
        benchmark::RegisterBenchmark(("BM_Frame/" + name).c_str(),
                                     [name](benchmark::State& s) { frame_against_pass_through(s, name, 0.0f); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    // Its largest disc: (2 * 30 + 1)^2 texels looked at per pixel; slow on a software rasteriser.
    benchmark::RegisterBenchmark("BM_Frame/Cursor Glow radius 30",
                                 [](benchmark::State& s) { frame_against_pass_through(s, "Cursor Glow", 30.0f); })
        ->UseManualTime()
        ->Iterations(2)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The plug-in shuts down with the host, before the process ends.
    Bench& b = bench();
    if (b.pass_through) b.host->service<PaneEffects>().destroy(b.pass_through);
    b.host.reset();
    return 0;
}
