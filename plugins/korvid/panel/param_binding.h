#pragma once
#include <cstdint>
#include <string>

#include "kelvane/plugin_api.h"
#include "plugin_support/host_api.h"

namespace kelvane::plugin::korvid {

class DspPanel;

// The user pointer of one parameter slider: which effect and parameter it
// tunes, and the label that shows its value. Owned by the panel until the
// next parameter rebuild, which clears the sliders first.
struct ParamBinding {
    DspPanel* panel = nullptr;
    HostApi host;
    uint32_t effect_id = 0;
    std::string param_id;
    WidgetHandle value_label = 0;
};

}  // namespace kelvane::plugin::korvid
