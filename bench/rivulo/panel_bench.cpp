// What a player panel costs the host thread per frame: PlayerPanel::update on
// a clean frame (nothing changed) and on a dirty frame that rebuilds a queue
// of 200 rows, each against an empty development-host frame measured in the
// same run ("clean_ratio", "dirty_ratio" = update time / empty frame time),
// and the host calls a clean and a dirty frame make ("host_calls_per_clean_frame",
// "host_calls_per_dirty_frame").

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "devhost/core/host.h"
#include "devhost/ops/service_catalogue.h"
#include "rivulo/panel/player_panel.h"
#include "rivulo/session/playback_session.h"
#include "tests/support/bench_clock.h"

namespace {

using namespace kelvane::plugin::rivulo;
using kelvane::bench::Clock;
using kelvane::bench::seconds;

// The wrappers are captureless lambdas that become plain function pointers in the table. That is
// why the counter and the saved originals have to be globals.
int64_t g_host_calls = 0;

// Each entry the panel's frame uses, counted on its way to the host.
#define KELVANE_COUNTED_ENTRY(name) decltype(KelvaneHostTable::name) original_##name = nullptr;
// The original entry is saved first, then replaced by a wrapper that counts the call and forwards
// all its arguments. A null entry stays null.
#define KELVANE_COUNT_ENTRY(name)            \
    original_##name = t.name;                \
    if (t.name != nullptr) {                 \
        t.name = [](auto... args) {          \
            ++g_host_calls;                  \
            return original_##name(args...); \
        };                                   \
    }
// clang-format off
#define KELVANE_PANEL_ENTRIES(X) \
    X(begin_panel_update) \
    X(end_panel_update) \
    X(set_text) \
    X(set_visibility) \
    X(set_value) \
    X(set_checked) \
    X(set_items) \
    X(set_selected_index) \
    X(set_list_rows) \
    X(set_list_selection) \
    X(is_panel_open) \
    X(get_panel_size) \
    X(request_panel_redraw) \
    X(is_widget_focused) \
    X(focus_widget) \
    X(create_image)
// clang-format on

KELVANE_PANEL_ENTRIES(KELVANE_COUNTED_ENTRY)

void count_panel_entries(KelvaneHostTable& t) {
    // Only the entries in KELVANE_PANEL_ENTRIES are wrapped, so calls to any other host entry are
    // not counted.
    KELVANE_PANEL_ENTRIES(KELVANE_COUNT_ENTRY)
}

// An all-null descriptor gives a plug-in with no callbacks of its own; only its host object is
// used.
const PluginDescriptor kNothing = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Resolve requests are accepted and dropped, so none complete during the measured frames.
class NoResolves final : public ResolveService {
public:
    void start(const ResolveRequest&, uint64_t, uint64_t) override {}
    void cancel(uint64_t, uint64_t) override {}
};

void BM_PanelFrame(benchmark::State& state) {
    kelvane::devhost::HostOptions options;
    options.gl = false;
    options.echo_faults = false;
    options.paint_each_frame = false;
    // GL, fault echo and painting each frame are all off, so the empty frame is the host's bare
    // frame work.
    kelvane::devhost::Host host(kelvane::devhost::service_catalogue(), options);
    kelvane::devhost::PluginOptions plugin_options;
    plugin_options.name = "rivulo";
    // The host's table passes through count_panel_entries before the panel uses it.
    plugin_options.adjust_table = count_panel_entries;
    kelvane::devhost::Plugin* plugin = host.roster().add(&kNothing, plugin_options);
    if (plugin == nullptr) {
        state.SkipWithError("no plug-in");
        return;
    }
    KelvaneHost* h = plugin->host_object();
    NoResolves resolves;
    PlaybackSession session(h, &resolves, 1);
    PlayQueue queue;
    for (int i = 0; i < 200; ++i) {
        QueueItem item;
        item.uri = "https://video.example/watch?v=" + std::to_string(i);
        item.title = "Item " + std::to_string(i);
        item.subtitle = "Channel";
        item.duration_ms = 1000 * (i + 1);
        queue.append(item);
    }
    PlayerPanel panel(h, &session, nullptr, nullptr, nullptr, &queue, nullptr, nullptr);
    panel.update(0);  // the first refresh writes everything once

    Clock::duration empty{}, clean{}, dirty{};
    int64_t clean_calls = 0;
    int64_t dirty_calls = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        // Each iteration times three steps in order: an empty host frame, a clean update, and an
        // update after mark_dirty. Host calls are counted only across the two updates.
        Clock::time_point t0 = Clock::now();
        host.frames().run(1.0 / 60);
        Clock::time_point t1 = Clock::now();
        const int64_t calls_before = g_host_calls;
        panel.update(1.0 / 60);
        Clock::time_point t2 = Clock::now();
        clean_calls += g_host_calls - calls_before;
        // mark_dirty forces the second update to rebuild the rows, making it the dirty frame.
        panel.mark_dirty();
        const int64_t dirty_before = g_host_calls;
        panel.update(1.0 / 60);
        Clock::time_point t3 = Clock::now();
        dirty_calls += g_host_calls - dirty_before;
        empty += t1 - t0;
        clean += t2 - t1;
        dirty += t3 - t2;
        ++frames;
    }
    state.counters["empty_frame_us"] = seconds(empty) / static_cast<double>(frames) * 1e6;
    // Both sums cover the same number of frames, so the per-frame division cancels out.
    state.counters["clean_ratio"] = seconds(clean) / seconds(empty);
    state.counters["dirty_ratio"] = seconds(dirty) / seconds(empty);
    // For example, 400 calls over 100 frames gives 4 calls per clean frame.
    state.counters["host_calls_per_clean_frame"] = static_cast<double>(clean_calls) / static_cast<double>(frames);
    state.counters["host_calls_per_dirty_frame"] = static_cast<double>(dirty_calls) / static_cast<double>(frames);
}
BENCHMARK(BM_PanelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
