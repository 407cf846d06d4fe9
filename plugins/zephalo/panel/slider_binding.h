#pragma once
#include "kelvane/plugin_api.h"
#include "plugin_support/host_api.h"

namespace kelvane::plugin::zephalo {

class VisualizerPanel;
struct VisualizerState;

// Ties one slider of the settings dialog to one float of the configuration;
// the slider's value callback gets the binding as its user pointer. Owned by
// the panel and deleted with the dialog's widgets, so a binding never outlives
// the slider that points at it.
struct SliderBinding {
    VisualizerPanel* panel = nullptr;
    HostApi host;
    WidgetHandle value_label = 0;  // shows the value; 0 = none
    float* target = nullptr;       // the float in the configuration
    bool reconfigure = false;      // the analyser copies this value at configure time
    // The plug-in object's writer of the value, where it keeps one; the
    // slider then writes through it instead of through `target`.
    void (VisualizerState::*write)(float) = nullptr;
};

}  // namespace kelvane::plugin::zephalo
