// Host operations: the plug-ins' configuration sections.
#include "devhost/ops/op_call.h"
#include "devhost/ops/operation_groups.h"
#include "devhost/services/config_store.h"
#include "devhost/services/log_book.h"

namespace kelvane::devhost {
namespace {

const char* get_plugin_config(KelvaneHost* h, const char* plugin_name) {
    OpCall c(h, "get_plugin_config");
    if (!c) return nullptr;
    auto text = c.service<ConfigStore>().section(c.text(plugin_name, "plug-in name"));
    if (!text) return nullptr;
    std::string& held = c.plugin().returned().config;
    held = *text;
    return held.c_str();
}

int32_t set_plugin_config(KelvaneHost* h, const char* json_text, int32_t flags) {
    OpCall c(h, "set_plugin_config");
    if (!c) return 0;
    ConfigWrite r = c.service<ConfigStore>().write(c.plugin().name(), c.text(json_text, "text"), flags);
    if (r == ConfigWrite::stored) return 1;
    if (r == ConfigWrite::save_failed) {
        // One cause, one message: a plug-in saving at every change and again at
        // quit would otherwise repeat what start-up said.
        if (c.service<ConfigStore>().refusals_said_at_start()) return 0;
        c.service<LogBook>().add(
            LogLevel::error, "devhost",
            "cannot save the configuration of " + c.plugin().name() + ": " + c.service<ConfigStore>().last_save_error(),
            std::string(kHostPlugin));
    } else {
        c.fault(describe(r));
    }
    return 0;
}

}  // namespace

void install_config_ops(KelvaneHostTable& t) {
    t.get_plugin_config = get_plugin_config;
    t.set_plugin_config = set_plugin_config;
}

}  // namespace kelvane::devhost
