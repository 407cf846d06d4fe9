#include "zephalo/plugin/commands.h"

#include <algorithm>
#include <string>

#include "plugin_support/command_table.h"
#include "plugin_support/format_text.h"
#include "zephalo/config/setting_ranges.h"
#include "zephalo/panel/notice.h"
#include "zephalo/plugin/plugin_log.h"
#include "zephalo/plugin/visualizer_state.h"
#include "zephalo/plugin/zephalo_plugin.h"

namespace kelvane::plugin::zephalo {
namespace {

// Command lines are formatted into a 64-byte buffer.
constexpr size_t kLineBytes = 64;

// The panel is never made again once the person has closed it: a step that
// changes only what it would show says where the spectrum went.
bool panel_closed(HostApi host, const VisualizerState& s) {
    return s.panel && host.is_panel_open(s.panel->panel_id()).value_or(1) == 0;
}

// `text`, then `note` after a space when there is one.
std::string with_note(std::string text, const std::string& note) {
    if (!note.empty()) text += (text.empty() ? "" : " ") + note;
    return text;
}

// A command is run from the palette, away from the log: the person is told
// in a notification what the step did, with the limit when it stopped there.
void log_line(HostApi host, const VisualizerState& s, const std::string& line, const std::string& note = {}) {
    plugin_logger(host).info(line);
    std::string shown = with_note(line, note);
    if (panel_closed(host, s))
        shown = with_note(shown, "(the panel was closed: load zephalo again to see the spectrum)");
    plugin_notifier(host).tell(shown, NoticeLevel::info);
}

// The note for a value a step left at one of its limits.
std::string limit_note(float value, float lowest, float highest) {
    if (value >= highest) return "(the highest)";
    if (value <= lowest) return "(the lowest)";
    return {};
}

void toggle(HostApi host, VisualizerState& s) {
    s.visible = !s.visible;
    log_line(host, s, s.visible ? "Spectrum visible" : "Spectrum hidden");
}

void cycle_color_mode(HostApi host, VisualizerState& s) {
    const auto next = (static_cast<int32_t>(s.config.style.color_mode) + 1) % 5;
    s.config.style.color_mode = static_cast<ColorMode>(next < 0 ? 0 : next);
    log_line(host, s, format_text(kLineBytes, "Color mode: %s", color_mode_name(s.config.style.color_mode)));
}

void cycle_draw_mode(HostApi host, VisualizerState& s) {
    const auto next = (static_cast<int32_t>(s.config.draw_mode) + 1) % 3;
    s.config.draw_mode = static_cast<DrawMode>(next < 0 ? 0 : next);
    log_line(host, s, format_text(kLineBytes, "Draw mode: %s", draw_mode_name(s.config.draw_mode)));
}

void toggle_peaks(HostApi host, VisualizerState& s) {
    s.config.show_peaks = !s.config.show_peaks;
    log_line(host, s, s.config.show_peaks ? "Peaks ON" : "Peaks OFF");
}

// Up steps are held at the upper limit and down steps at the lower one; a
// value configured beyond the other limit moves by one step only.
float step_up(float value, float delta, float limit) {
    return std::min(value + delta, limit);
}
float step_down(float value, float delta, float limit) {
    return std::max(value - delta, limit);
}

void log_smoothing(HostApi host, const VisualizerState& s) {
    log_line(host, s, format_text(kLineBytes, "Smoothing: %.1f Hz", static_cast<double>(s.config.smoothing)),
             limit_note(s.config.smoothing, kSmoothingRange.lo, kSmoothingRange.hi));
}

void sensitivity_up(HostApi host, VisualizerState& s) {
    s.set_smoothing(step_up(s.config.smoothing, 2.0f, kSmoothingRange.hi));
    log_smoothing(host, s);
}

void sensitivity_down(HostApi host, VisualizerState& s) {
    s.set_smoothing(step_down(s.config.smoothing, 2.0f, kSmoothingRange.lo));
    log_smoothing(host, s);
}

// An unchanged count (already at its limit) restarts nothing and logs nothing;
// the person is still told why the step did nothing.
void set_bars(HostApi host, VisualizerState& s, int32_t bars) {
    if (bars == s.config.num_bars) {
        plugin_notifier(host).tell(
            format_text(kLineBytes, "Bars: %d, already the %s", bars, bars >= 512 ? "most" : "fewest"),
            NoticeLevel::info);
        return;
    }
    s.config.num_bars = bars;
    s.apply_settings();
    log_line(host, s, format_text(kLineBytes, "Bars: %d", bars));
}

void bars_increase(HostApi host, VisualizerState& s) {
    set_bars(host, s, std::min(s.config.num_bars, 256) * 2);
}

void bars_decrease(HostApi host, VisualizerState& s) {
    set_bars(host, s, std::max(s.config.num_bars / 2, 4));
}

void log_opacity(HostApi host, const VisualizerState& s) {
    const double percent = static_cast<double>(s.config.style.bar_opacity) * 100.0;
    log_line(host, s, format_text(kLineBytes, "Bar opacity: %.0f%%", percent),
             limit_note(s.config.style.bar_opacity, kBarOpacityRange.lo, kBarOpacityRange.hi));
}

void opacity_up(HostApi host, VisualizerState& s) {
    s.config.style.bar_opacity = step_up(s.config.style.bar_opacity, 0.1f, kBarOpacityRange.hi);
    log_opacity(host, s);
}

void opacity_down(HostApi host, VisualizerState& s) {
    s.config.style.bar_opacity = step_down(s.config.style.bar_opacity, 0.1f, kBarOpacityRange.lo);
    log_opacity(host, s);
}

// The analyser copies peak gravity when it is configured.
void log_gravity(HostApi host, const VisualizerState& s) {
    log_line(host, s, format_text(kLineBytes, "Peak gravity: %.1f", static_cast<double>(s.config.peak_gravity)),
             limit_note(s.config.peak_gravity, kPeakGravityRange.lo, kPeakGravityRange.hi));
}

void gravity_up(HostApi host, VisualizerState& s) {
    s.config.peak_gravity = step_up(s.config.peak_gravity, 0.5f, kPeakGravityRange.hi);
    s.reconfigure_analyzer();
    log_gravity(host, s);
}

void gravity_down(HostApi host, VisualizerState& s) {
    s.config.peak_gravity = step_down(s.config.peak_gravity, 0.5f, kPeakGravityRange.lo);
    s.reconfigure_analyzer();
    log_gravity(host, s);
}

// Bars have no line: the person is told where the new thickness shows.
void log_line_thickness(HostApi host, const VisualizerState& s) {
    std::string note = limit_note(s.config.line_thickness, kLineThicknessRange.lo, kLineThicknessRange.hi);
    if (s.config.draw_mode == DrawMode::bars) note = with_note(note, "(shows in line and dots modes)");
    log_line(host, s, format_text(kLineBytes, "Line thickness: %.1f px", static_cast<double>(s.config.line_thickness)),
             note);
}

void line_thickness_up(HostApi host, VisualizerState& s) {
    s.config.line_thickness = step_up(s.config.line_thickness, 0.5f, kLineThicknessRange.hi);
    log_line_thickness(host, s);
}

void line_thickness_down(HostApi host, VisualizerState& s) {
    s.config.line_thickness = step_down(s.config.line_thickness, 0.5f, kLineThicknessRange.lo);
    log_line_thickness(host, s);
}

// Each command runs on the plug-in object, and not at all while there is none.
template <auto Handler>
constexpr CommandCallback on_object = &object_command<ZephaloPlugin, Handler>;

}  // namespace

const CommandSpec kVisualizerCommands[14] = {
    {"zephalo.toggle", "Show/hide zephalo", on_object<&toggle>, nullptr, nullptr},
    {"zephalo.color_mode", "Cycle color mode (frequency/amplitude/solid/theme)", on_object<&cycle_color_mode>, nullptr,
     nullptr},
    {"zephalo.draw_mode", "Cycle draw mode (bars/line/dotted)", on_object<&cycle_draw_mode>, nullptr, nullptr},
    {"zephalo.toggle_peaks", "Toggle peak hold indicators", on_object<&toggle_peaks>, nullptr, nullptr},
    {"zephalo.sensitivity_up", "Increase smoothing speed", on_object<&sensitivity_up>, nullptr, nullptr},
    {"zephalo.sensitivity_down", "Decrease smoothing speed", on_object<&sensitivity_down>, nullptr, nullptr},
    {"zephalo.bars_increase", "Double the number of frequency bars", on_object<&bars_increase>, nullptr, nullptr},
    {"zephalo.bars_decrease", "Halve the number of frequency bars", on_object<&bars_decrease>, nullptr, nullptr},
    {"zephalo.opacity_up", "Increase bar opacity", on_object<&opacity_up>, nullptr, nullptr},
    {"zephalo.opacity_down", "Decrease bar opacity", on_object<&opacity_down>, nullptr, nullptr},
    {"zephalo.gravity_up", "Increase peak fall gravity", on_object<&gravity_up>, nullptr, nullptr},
    {"zephalo.gravity_down", "Decrease peak fall gravity", on_object<&gravity_down>, nullptr, nullptr},
    {"zephalo.line_thickness_up", "Increase line thickness (line/dotted modes)", on_object<&line_thickness_up>, nullptr,
     nullptr},
    {"zephalo.line_thickness_down", "Decrease line thickness (line/dotted modes)", on_object<&line_thickness_down>,
     nullptr, nullptr},
};

void register_visualizer_commands(HostApi host) {
    // Not read: a command the host refuses is simply not there, and nothing is logged for it.
    (void)register_commands(host, kVisualizerCommands);
}

}  // namespace kelvane::plugin::zephalo
