#include "lumetta/plugin/fx_plugin_state.h"

#include "plugin_support/plugin_object.h"

namespace kelvane::plugin::lumetta {

// The object is kept where the plug-in skeleton keeps every plug-in's.
FxPluginState* fx_state() {
    return PluginObject<FxPluginState>::get();
}

FxPluginState& create_fx_state() {
    return PluginObject<FxPluginState>::create();
}

void destroy_fx_state() {
    PluginObject<FxPluginState>::discard();
}

}  // namespace kelvane::plugin::lumetta
