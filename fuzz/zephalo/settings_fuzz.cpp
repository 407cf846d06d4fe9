// zephalo's texts kept by the host: the configuration section and a pane's
// saved state, both read from the whole input. Every value read must be held
// to its bounds, the analyser must take what was read, and a saved state must
// read back into the text it was written as.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_text.h"
#include "zephalo/analysis/fft_analyzer.h"
#include "zephalo/config/visualizer_config.h"
#include "zephalo/plugin/saved_state.h"

using namespace kelvane::plugin::zephalo;

namespace {

using kelvane::fuzz::fail;

bool unit(float v) {
    return v >= 0.0f && v <= 1.0f;
}

void check_color(const Rgba& c) {
    if (!unit(c.r) || !unit(c.g) || !unit(c.b) || !unit(c.a)) fail("a colour outside 0..1");
}

void check_bounds(const VisualizerConfig& c) {
    if (c.fft_size < 256 || c.fft_size > 8192 || (c.fft_size & (c.fft_size - 1)) != 0) fail("an FFT size off the list");
    if (c.num_bars < 4 || c.num_bars > 512) fail("a bar count out of bounds");
    if (!std::isfinite(c.smoothing) || c.smoothing < 0.1f) fail("smoothing out of bounds");
    if (!std::isfinite(c.peak_gravity) || c.peak_gravity < 0.0f) fail("peak gravity out of bounds");
    if (!std::isfinite(c.line_thickness) || c.line_thickness < 0.5f || c.line_thickness > 20.0f)
        fail("line thickness out of bounds");
    if (!std::isfinite(c.dot_spacing) || c.dot_spacing < 1.0f) fail("dot spacing out of bounds");
    if (c.size < 1) fail("a panel size below 1");
    if (!unit(c.style.bar_opacity) || !unit(c.style.background_opacity)) fail("an opacity out of bounds");
    check_color(c.style.solid_color);
    check_color(c.style.peak_color);
    for (const Rgba& theme : c.style.theme_colors) check_color(theme);
    float last = 0.0f;
    for (const GradientStop& stop : c.style.gradient) {
        if (!unit(stop.position) || stop.position < last) fail("gradient stops out of order");
        last = stop.position;
        check_color(stop.color);
    }
    for (float x : {-1.0f, 0.0f, 0.3f, 0.5f, 1.0f, 2.0f}) check_color(sample_gradient(c.style.gradient, x));
}

// The analyser as the plug-in configures it, run over one frame of a sine.
void run_analyzer(const VisualizerConfig& c) {
    FftAnalyzer analyzer;
    analyzer.configure(AnalyzerSettings{c.fft_size, c.num_bars, c.smoothing, c.peak_gravity});
    std::vector<float> samples(static_cast<size_t>(c.fft_size) * 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.25f * std::sin(0.05f * static_cast<float>(i / 2));
    analyzer.process(samples.data(), static_cast<int32_t>(samples.size()), 1.0f / 60.0f);
    if (analyzer.num_bars() != c.num_bars) fail("the analyser shows another number of bars");
    for (float level : analyzer.smoothed()) {
        if (!std::isfinite(level)) fail("a bar level that is not finite");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = kelvane::fuzz::as_text(data, size);
    VisualizerConfig config = read_config(text);
    check_bounds(config);

    bool visible = true;
    (void)read_saved_state(text, visible, config);  // the values read are what is checked
    check_bounds(config);
    run_analyzer(config);

    // A written state reads back into the same text.
    const std::string written = format_saved_state(visible, config);
    bool visible_again = !visible;
    VisualizerConfig again;
    if (!read_saved_state(written, visible_again, again).empty()) fail("a written state reads back with a complaint");
    if (visible_again != visible || format_saved_state(visible_again, again) != written)
        fail("a saved state reads back otherwise");

    check_color(parse_color(kelvane::fuzz::leading_lines(text, 2)[0]));
    return 0;
}
