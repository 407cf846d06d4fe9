#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "kelvane/plugin_api.h"
#include "plugin_support/host_api.h"
#include "plugin_support/logger.h"
#include "zephalo/config/visualizer_config.h"
#include "zephalo/panel/slider_binding.h"

namespace kelvane::plugin::zephalo {

struct VisualizerState;
class VisualizerRenderer;

// The docked panel (a header with quick controls, the spectrum canvas, a footer
// with two status labels) and its settings dialog. Every widget is the host's;
// the panel keeps their handles and mirrors the configuration into them each
// frame, so commands that change the configuration show within one frame.
class VisualizerPanel {
public:
    static constexpr int kSliderCount = 4;

    VisualizerPanel(HostApi host, VisualizerState* state, VisualizerRenderer* renderer, VisualizerConfig* config,
                    bool* visible);
    VisualizerPanel(const VisualizerPanel&) = delete;
    VisualizerPanel& operator=(const VisualizerPanel&) = delete;

    // Creates the host panel once and builds it: the panel id, or -1 (logged).
    int32_t create();
    // Notices a dialog the user closed and mirrors the configuration into the
    // header and footer. Called every frame while the plug-in is visible.
    void sync();
    // Destroys the host panel and the dialog; every handle is forgotten.
    void teardown();
    // Opens the settings dialog unless it is open already.
    void open_settings();

    int32_t panel_id() const { return panel_id_; }
    int32_t dialog_id() const { return dialog_id_; }
    size_t binding_count() const { return bindings_.size(); }

    // Host callbacks; the user pointer is the panel (the binding for sliders).
    static void on_settings_clicked(void* user);
    static void on_draw_mode_selected(int32_t index, int32_t reserved, void* user);
    static void on_color_mode_selected(int32_t index, int32_t reserved, void* user);
    static void on_peaks_toggled(int32_t checked, void* user);
    static void on_canvas_draw(const CanvasInfo* info, void* user);
    static void on_canvas_event(const void* event, void* user);
    static void on_slider_changed(float value, void* user);
    static void on_bars_selected(int32_t index, int32_t reserved, void* user);
    static void on_context_reset(int32_t panel_id, void* user);

private:
    void build();
    void fill_settings();
    WidgetHandle add_slider_row(WidgetHandle column, const char* label, float min, float max, float step, float* target,
                                bool reconfigure, void (VisualizerState::*write)(float) = nullptr);
    bool dialog_still_open() const;
    void clear_bindings();
    void forget_dialog();
    void reconfigure_analyzer();
    void draw(int32_t width, int32_t height);
    HostApi host_;
    Logger log_;
    VisualizerState* state_;
    VisualizerRenderer* renderer_;
    VisualizerConfig* config_;
    bool* visible_;
    int32_t panel_id_ = -1;
    WidgetHandle draw_mode_dropdown_ = 0;
    WidgetHandle color_mode_dropdown_ = 0;
    WidgetHandle peaks_checkbox_ = 0;
    WidgetHandle bars_label_ = 0;
    WidgetHandle peaks_label_ = 0;
    int32_t shown_draw_mode_ = -1;
    int32_t shown_color_mode_ = -1;
    int32_t shown_peaks_ = -1;
    int32_t dialog_id_ = -1;
    std::vector<std::unique_ptr<SliderBinding>> bindings_;
    std::array<WidgetHandle, kSliderCount> sliders_{};
    WidgetHandle bars_dropdown_ = 0;
};

}  // namespace kelvane::plugin::zephalo
