#include "lumetta/plugin/fx_plugin_state.h"

#include <memory>

namespace kelvane::plugin::lumetta {
namespace {

std::unique_ptr<FxPluginState> g_state;

}  // namespace

FxPluginState* fx_state() {
    return g_state.get();
}

FxPluginState& create_fx_state() {
    g_state = std::make_unique<FxPluginState>();
    return *g_state;
}

void destroy_fx_state() {
    g_state.reset();
}

}  // namespace kelvane::plugin::lumetta
