/*
 * Builds the docked panel from a PanelView and wires its widgets to the plug-in's actions.
 * Construction creates the host panel, lays out the header, canvas and footer, and registers the
 * context-reset callback. After that, sync pushes each new view into the stored widget handles,
 * and open_settings owns the single settings dialog. Every closure captures `this`, so user input,
 * draws and context loss all pass from the host through the panel to actions_.
 */
#include "zephalo/panel/visualizer_panel.h"

#include <string>

#include "plugin_support/panel/widget_styles.h"

namespace kelvane::plugin::zephalo {
namespace {

constexpr const char* kPanelTitle = "Zephalo";
constexpr float kPanelRowSpacing = 8.0f;
constexpr float kCanvasWidth = 400.0f;
constexpr float kCanvasHeight = 200.0f;
constexpr float kHeaderHeight = 32.0f;
constexpr float kFooterHeight = 24.0f;

// The host keeps the item texts it is given: these live as long as the library.
const std::string kDrawModeItems[] = {"bars", "line", "dots"};
const std::string kColorModeItems[] = {"freq", "ampl", "solid", "theme", "mesh"};

// The placement text points into the view's string, which lives for the whole constructor call
// that uses it.
PanelPlacement placement_of(const PanelView& view) {
    return PanelPlacement{view.placement.c_str(), view.size_fraction, kPanelTitle};
}

}  // namespace

VisualizerPanel::VisualizerPanel(const Logger& log, const PanelView& view, VisualizerPanelActions actions)
    : actions_(std::move(actions)), panel_(log, placement_of(view)) {
    // A refused panel is left unbuilt and gets no context-reset callback. Its widget handles stay
    // kNoWidget, and sync checks created() before it touches them.
    if (!panel_.created()) {
        log.error("Failed to create widget panel");
        return;
    }
    build(view);
    // The canvas's GL objects go with a context the host loses; it says so here.
    panel_.callbacks().on_context_reset(panel_.id(), [this] { actions_.context_lost(); });
}

VisualizerPanel::~VisualizerPanel() = default;

void VisualizerPanel::build(const PanelView& view) {
    // The batch stays in scope until the root layout is set, so it spans all the widget creation
    // below.
    PanelUpdate batch = panel_.update();
    const WidgetHandle header = build_header(view);
    const WidgetHandle canvas = build_canvas();
    const WidgetHandle footer = build_footer(view);
    panel_.set_root(panel_.host().create_header_footer_layout(header, kHeaderHeight, canvas, footer, kFooterHeight));
}

// The title, a spacer, the two mode dropdowns, Peaks and Settings.
WidgetHandle VisualizerPanel::build_header(const PanelView& view) {
    const HostApi& host = panel_.host();
    WidgetWriter& writer = panel_.writer();
    CallbackTable& callbacks = panel_.callbacks();
    const WidgetHandle header = host.create_row(kPanelRowSpacing);
    host.add_child(header, host.create_label(kPanelTitle, styles::kLabelTitle));
    host.add_child(header, host.create_spacer());

    // The dropdown and checkbox handles are kept because sync writes to them every frame. The
    // Settings button's handle is not kept, since nothing updates that button.
    draw_mode_dropdown_ = host.create_dropdown();
    writer.items(draw_mode_dropdown_, kDrawModeItems);
    writer.selected_index(draw_mode_dropdown_, view.draw_mode);
    // An index past the three items is recorded as shown but chooses no mode.
    callbacks.on_select(draw_mode_dropdown_, [this](int32_t item) {
        panel_.writer().shows_selected_index(draw_mode_dropdown_, item);
        if (const std::optional<DrawMode> mode = draw_mode_of_item(item)) actions_.draw_mode_chosen(*mode);
    });
    host.add_child(header, draw_mode_dropdown_);

    color_mode_dropdown_ = host.create_dropdown();
    writer.items(color_mode_dropdown_, kColorModeItems);
    writer.selected_index(color_mode_dropdown_, view.color_mode);
    callbacks.on_select(color_mode_dropdown_, [this](int32_t item) {
        panel_.writer().shows_selected_index(color_mode_dropdown_, item);
        if (const std::optional<ColorMode> mode = color_mode_of_item(item)) actions_.color_mode_chosen(*mode);
    });
    host.add_child(header, color_mode_dropdown_);

    // The host takes the initial checked state as 1 or 0.
    peaks_checkbox_ = host.create_checkbox("Peaks", view.show_peaks ? 1 : 0);
    writer.shows_checked(peaks_checkbox_, view.show_peaks);
    callbacks.on_toggle(peaks_checkbox_, [this](bool checked) {
        panel_.writer().shows_checked(peaks_checkbox_, checked);
        actions_.peaks_toggled(checked);
    });
    host.add_child(header, peaks_checkbox_);

    const WidgetHandle settings = host.create_button("Settings", styles::kButtonSmall);
    callbacks.on_click(settings, [this] { open_settings(); });
    host.add_child(header, settings);
    return header;
}

WidgetHandle VisualizerPanel::build_canvas() {
    const WidgetHandle canvas = panel_.host().create_canvas(kCanvasWidth, kCanvasHeight);
    // The host supplies the canvas size at each draw, and it is passed on unchanged to the draw
    // action.
    panel_.callbacks().on_draw(canvas, [this](const CanvasInfo& info) { actions_.draw(info.width, info.height); });
    // Registered so the host has one; the canvas's events mean nothing here.
    panel_.callbacks().on_canvas_event(canvas, [](const void*) {});
    return canvas;
}

// The bar count, a spacer, the peaks state.
WidgetHandle VisualizerPanel::build_footer(const PanelView& view) {
    const HostApi& host = panel_.host();
    const WidgetHandle footer = host.create_row(kPanelRowSpacing);
    bars_label_ = host.create_label(view.bars_text.c_str(), styles::kLabelMuted);
    panel_.writer().shows_text(bars_label_, view.bars_text);
    host.add_child(footer, bars_label_);
    host.add_child(footer, host.create_spacer());
    peaks_label_ = host.create_label(view.peaks_text.c_str(), styles::kLabelMuted);
    panel_.writer().shows_text(peaks_label_, view.peaks_text);
    host.add_child(footer, peaks_label_);
    return footer;
}

void VisualizerPanel::sync(const PanelView& view) {
    if (!panel_.created()) return;
    // A dialog the user closed is destroyed here, once per frame, even if Settings is never
    // clicked again.
    if (dialog_ && !dialog_->still_open()) dialog_.reset();
    WidgetWriter& writer = panel_.writer();
    writer.selected_index(draw_mode_dropdown_, view.draw_mode);
    writer.selected_index(color_mode_dropdown_, view.color_mode);
    writer.checked(peaks_checkbox_, view.show_peaks);
    writer.text(bars_label_, view.bars_text);
    writer.text(peaks_label_, view.peaks_text);
}

void VisualizerPanel::open_settings() {
    if (dialog_) {
        if (dialog_->still_open()) return;
        // Closed by the user: the host keeps it until it is destroyed.
        dialog_.reset();
    }
    // Each opening takes a fresh settings() snapshot, so the sliders start from the current
    // values.
    auto dialog = std::make_unique<SettingsDialog>(panel_.log(), actions_.settings(), actions_);
    // A refused dialog is discarded at the end of this call, which leaves dialog_ empty so the
    // next click tries again. Its constructor has already told the person.
    if (dialog->created()) dialog_ = std::move(dialog);
}

}  // namespace kelvane::plugin::zephalo
