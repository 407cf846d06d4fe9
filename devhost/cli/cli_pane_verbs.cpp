// The commands for canvases and terminal panes with their effects.
#include "devhost/cli/cli_pane_verbs.h"

#include <charconv>
#include <cmath>

#include "devhost/base/text_quote.h"
#include "devhost/cli/cli_argument_reader.h"
#include "devhost/cli/cli_output.h"
#include "devhost/cli/cli_pane_verb_list.h"
#include "devhost/services/canvases.h"
#include "devhost/services/pane_effects.h"

namespace kelvane::devhost {

// The same compile-time rows_follow check as the other groups keeps these rows in step with
// kPaneVerbs.
std::span<const CliVerbRow<CliPaneVerbs>> CliPaneVerbs::table() {
    using S = CliPaneVerbs;
    static constexpr CliVerbRow<S> kRows[] = {
        {"canvas", &S::save_canvas},    {"pane-add", &S::add_pane},     {"pane-picture", &S::set_pane_picture},
        {"pane-focus", &S::focus_pane}, {"pane-close", &S::close_pane}, {"pane-time", &S::set_pane_time},
        {"pane", &S::save_pane},        {"effects", &S::list_effects},  {"attach", &S::attach_effect},
        {"detach", &S::detach_effect},
    };
    static_assert(rows_follow(kRows, kPaneVerbs));
    return kRows;
}

// Fails only when effects_.focus_pane reports false; a PANE word that is not a number is left to
// args_.number.
void CliPaneVerbs::focus_pane(const CliCommand& c) {
    if (auto id = args_.number(c.args[0], "PANE")) {
        if (!effects_.focus_pane(*id)) output_.fail("no open pane " + c.args[0]);
    }
}

void CliPaneVerbs::close_pane(const CliCommand& c) {
    if (auto id = args_.number(c.args[0], "PANE")) {
        if (!effects_.close_pane(*id)) output_.fail("no open pane " + c.args[0]);
    }
}

void CliPaneVerbs::list_effects(const CliCommand&) {
    output_.listing(effects_.dump(), "panes or effects");
}

// Draws the canvas through canvases_ and writes it as PNG. Either step fills `error` and stops,
// and the success line is said only after the file is written.
void CliPaneVerbs::save_canvas(const CliCommand& c) {
    auto t = args_.target(c.args[0]);
    if (!t) return;
    std::string error;
    auto image = canvases_.draw(*t, &error);
    if (!image) return output_.fail(error);
    if (!write_png(c.args[1], *image, &error)) return output_.fail(error);
    output_.say("saved " + std::to_string(image->width) + "x" + std::to_string(image->height) + " canvas #" +
                std::to_string(*t) + " to " + c.args[1]);
}

// Words are tried first, comparing against layer_word for each layer from kCompositeLayer up to
// kPaneLayers−1. Then a number is tried and its range checked. A bad number gives nothing, with
// its failure already said.
std::optional<int32_t> CliPaneVerbs::layer_number(const std::string& text) {
    for (int32_t l = kCompositeLayer; l < kPaneLayers; ++l) {
        if (text == layer_word(l)) return l;
    }
    auto n = args_.number(text, "LAYER");
    if (n && (*n < kCompositeLayer || *n >= kPaneLayers)) {
        output_.fail("LAYER must be -1..3 or a word (background, content, cursor, scrollbar, composite)");
        return std::nullopt;
    }
    return n;
}

void CliPaneVerbs::add_pane(const CliCommand& c) {
    const auto& a = c.args;
    // Three words are refused because cell sizes come only as a pair.
    if (a.size() == 3) return output_.fail("usage: pane-add WIDTH HEIGHT [CELL-W CELL-H]");
    auto w = args_.number(a[0], "WIDTH");
    // The calls are chained, so only the first bad number is reported and none after it is read.
    auto h = w ? args_.number(a[1], "HEIGHT") : std::nullopt;
    if (!h) return;
    PaneSetup setup;
    setup.width = *w;
    setup.height = *h;
    if (a.size() == 4) {
        auto cw = args_.number(a[2], "CELL-W");
        auto ch = cw ? args_.number(a[3], "CELL-H") : std::nullopt;
        if (!ch) return;
        // With two words, the cell sizes stay at PaneSetup's own values; the range check below
        // then applies to those too.
        setup.cell_width = static_cast<float>(*cw);
        setup.cell_height = static_cast<float>(*ch);
    }
    if (setup.width < 1 || setup.height < 1 || setup.width > 8192 || setup.height > 8192 || setup.cell_width < 1 ||
        setup.cell_height < 1) {
        return output_.fail("the pane must be 1 to 8192 pixels each way, with cells of at least 1 pixel");
    }
    PaneEffects& fx = effects_;
    int32_t id = fx.add_pane(setup);
    // Builds one sample picture per layer from the pane's size and its cell size, truncated to
    // whole pixels. Each one is moved into its layer, from 0 up.
    auto pictures = sample_terminal_pictures(setup.width, setup.height, static_cast<int>(setup.cell_width),
                                             static_cast<int>(setup.cell_height));
    for (int32_t l = 0; l < kPaneLayers; ++l) fx.set_picture(id, l, std::move(pictures[static_cast<size_t>(l)]));
    output_.say("pane " + std::to_string(id) + " " + a[0] + "x" + a[1]);
}

void CliPaneVerbs::set_pane_picture(const CliCommand& c) {
    auto pane = args_.number(c.args[0], "PANE");
    auto layer = pane ? layer_number(c.args[1]) : std::nullopt;
    if (!layer) return;
    // Only layers 0 and up take a picture; the composite layer is rejected here, before the file
    // is read.
    if (*layer < 0) return output_.fail("the composite is made from the other layers; pick 0..3");
    std::string error;
    auto image = read_png(c.args[2], &error);
    if (!image) return output_.fail(error);
    if (!effects_.set_picture(*pane, *layer, std::move(image->rgba), &error)) output_.fail(error);
}

void CliPaneVerbs::save_pane(const CliCommand& c) {
    auto pane = args_.number(c.args[0], "PANE");
    if (!pane) return;
    int32_t layer = kCompositeLayer;
    if (c.args.size() > 2) {
        auto l = layer_number(c.args[2]);
        if (!l) return;
        layer = *l;
    }
    std::string error;
    // Renders the composite unless a LAYER was given. The success line names the layer by its
    // word.
    auto image = effects_.render(*pane, layer, {}, &error);
    if (!image) return output_.fail(error);
    if (!write_png(c.args[1], image->to_canvas_image(), &error)) return output_.fail(error);
    output_.say("saved " + std::to_string(image->width) + "x" + std::to_string(image->height) + " pane " + c.args[0] +
                " " + layer_word(layer) + " to " + c.args[1]);
}

void CliPaneVerbs::set_pane_time(const CliCommand& c) {
    PaneEffects& fx = effects_;
    // "clock" clears the fixed time. Any other word must parse whole as a finite number, so "-2"
    // and "0" are accepted but "3s" is not.
    if (c.args[0] == "clock") return fx.set_time(std::nullopt);
    char* end = nullptr;
    double t = std::strtod(c.args[0].c_str(), &end);
    if (c.args[0].empty() || end != c.args[0].c_str() + c.args[0].size() || !std::isfinite(t)) {
        return output_.fail("SECONDS must be a number or \"clock\", not " + quote_text(c.args[0]));
    }
    fx.set_time(t);
}

// A name is looked up first, and a whole decimal word is tried as an id only after that. So an
// effect named "7" wins over the effect with id 7, and "7x" matches neither.
void CliPaneVerbs::change_effect(const CliCommand& c, bool attach) {
    PaneEffects& fx = effects_;
    HostEffect* e = fx.effect_named(c.args[0]);
    if (!e) {
        uint32_t id = 0;
        const std::string& s = c.args[0];
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), id);
        if (ec == std::errc() && p == s.data() + s.size()) e = fx.effect(id);
    }
    if (!e) return output_.fail("no effect " + quote_text(c.args[0]) + " (see: effects)");
    auto pane = args_.number(c.args[1], "PANE");
    auto layer = pane ? layer_number(c.args[2]) : std::nullopt;
    if (!layer) return;
    // attach and detach answer an empty string on success and a reason otherwise.
    std::string bad = attach ? fx.attach(*e, *pane, *layer) : fx.detach(*e, *pane, *layer);
    if (!bad.empty()) output_.fail(bad);
}

}  // namespace kelvane::devhost
