/*
 * Shows one effect's parameters in a floating host window. The constructor creates the window and,
 * only if that worked, fill adds a label, a separator and one slider per view entry, registers the
 * change callback and shows the window. The destructor destroys the window only when it was
 * created.
 */
#include "lumetta/panel/params_window.h"

#include <algorithm>

namespace kelvane::plugin::lumetta {
namespace {

// The window floats above the terminal.
constexpr int32_t kFloating = 1;

}  // namespace

ParamsWindow::ParamsWindow(const Logger& log, const ParamsWindowView& view, WindowChangeCallback changed)
    : log_(log),
      id_(std::max(-1, log.host().create_window(kParamsWindowTitle, kParamsWindowWidth, view.height, kFloating))) {
    // Any result of create_window below -1 was stored as -1.
    if (!created()) {
        log_.error("Failed to create params window");
        return;
    }
    fill(view, changed);
}

ParamsWindow::~ParamsWindow() {
    if (created()) log_.host().destroy_window(id_);
}

void ParamsWindow::fill(const ParamsWindowView& view, WindowChangeCallback changed) const {
    const HostApi& host = log_.host();
    host.window_add_label(id_, view.effect_name.c_str());
    host.window_add_separator(id_);
    for (const ParamSliderView& s : view.sliders) {
        // The view supplies each slider's key, label, starting value, min, max and step.
        host.window_add_slider(id_, s.key.c_str(), s.label.c_str(), s.value, s.range.min, s.range.max, s.range.step);
    }
    host.set_window_change_callback(id_, changed, nullptr);
    host.show_window(id_);
}

}  // namespace kelvane::plugin::lumetta
