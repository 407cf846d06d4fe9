#pragma once
#include <cstdint>
#include <memory>

#include "lumetta/effects/effect_library.h"
#include "lumetta/panel/params_window.h"
#include "plugin_support/plugin_object.h"

namespace kelvane::plugin::lumetta {

// The plug-in object, kept by the plug-in skeleton from a successful init to
// shutdown: the effect library, the current effect of the cycling order and
// the parameter window.
struct FxPluginState : EffectLibrary {
    int32_t current_index = 0;
    std::unique_ptr<ParamsWindow> params_window;  // the open parameter window; none when closed
    uint32_t params_effect = 0;                   // the effect it shows; 0 for none

    // The open parameter window's id; -1 for none.
    int32_t params_window_id() const { return params_window ? params_window->id() : -1; }
};

// The plug-in object as the skeleton keeps it: null while the plug-in is not initialised.
inline FxPluginState* fx_state() {
    return PluginObject<FxPluginState>::get();
}

}  // namespace kelvane::plugin::lumetta
