/*
 * Keeps the loaded plug-ins and walks each one through its states. load or add builds a Plugin,
 * and adopt settles its name, rejects duplicates, applies table adjustments and optionally runs
 * init. init moves a loaded plug-in to running or init_failed; shutdown moves running to stopped.
 * Both failing init and shutting down make the services forget the plug-in.
 */
#include "devhost/core/plugin_roster.h"

#include <algorithm>

#include "devhost/core/fault_log.h"
#include "devhost/core/plugin_calls.h"
#include "devhost/core/service_set.h"

namespace kelvane::devhost {
namespace {

// Drops the directory and everything from the first dot on. For example, "/a/b/log.view.so" gives
// "log", while a name starting with a dot, such as ".so", is kept whole.
std::string file_stem(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.find('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

}  // namespace

Plugin* PluginRoster::load(const std::string& path, const PluginOptions& options, std::string* error) {
    OpenedLibrary lib = open_plugin_library(path, error);
    if (!lib.library) return nullptr;
    auto p = std::make_unique<Plugin>(operations_, path, lib.library, lib.descriptor, table_);
    PluginOptions named = options;
    if (named.name.empty()) named.name = file_stem(path);
    return adopt(std::move(p), named, error);
}

Plugin* PluginRoster::add(const PluginDescriptor* descriptor, const PluginOptions& options, std::string* error) {
    if (!descriptor) {
        if (error) *error = "no descriptor";
        return nullptr;
    }
    auto p = std::make_unique<Plugin>(operations_, "(in process)", nullptr, descriptor, table_);
    PluginOptions named = options;
    if (named.name.empty()) named.name = "plugin";
    return adopt(std::move(p), named, error);
}

Plugin* PluginRoster::adopt(std::unique_ptr<Plugin> p, const PluginOptions& options, std::string* error) {
    std::string problems = p->read_info(options.name);
    if (!problems.empty()) faults_.record(p.get(), "get_info", problems);
    // Duplicates are checked against the name read_info settled on. A rejected plug-in is
    // destroyed with its unique_ptr on return.
    if (find(p->name())) {
        if (error) *error = "a plug-in named \"" + p->name() + "\" is loaded already";
        return nullptr;
    }
    // The host-wide adjustment runs first, so the plug-in's own adjust_table sees its result and
    // can override it.
    if (adjust_all_) adjust_all_(p->table());
    if (options.adjust_table) options.adjust_table(p->table());
    plugins_.push_back(std::move(p));
    Plugin* raw = plugins_.back().get();
    // A failed init still returns the plug-in, now in init_failed; only the error text tells the
    // caller.
    if (options.init && !init(*raw) && error) {
        *error = raw->name() + ": init returned " + std::to_string(raw->init_result());
    }
    return raw;
}

bool PluginRoster::init(Plugin& p) {
    // Only a loaded plug-in is started. Asking again returns true for a running one and false for
    // any other state.
    if (p.state() != PluginState::loaded) return p.state() == PluginState::running;
    int32_t result = 0;
    // A descriptor without init counts as result 0, so the plug-in starts.
    if (p.descriptor().init) calls_.dispatch(p, "init", [&] { result = p.descriptor().init(p.host_object()); });
    p.set_init_result(result);
    if (result != 0) {
        // A plug-in that failed to start is never called again: drop what it made.
        p.set_state(PluginState::init_failed);
        services_.forget(p);
        return false;
    }
    p.set_state(PluginState::running);
    return true;
}

void PluginRoster::shutdown(Plugin& p) {
    if (p.state() != PluginState::running) return;
    if (p.descriptor().shutdown) calls_.dispatch(p, "shutdown", [&] { p.descriptor().shutdown(p.host_object()); });
    p.set_state(PluginState::stopped);
    services_.forget(p);
}

void PluginRoster::unload(Plugin& p) {
    shutdown(p);
    // shutdown does nothing unless the plug-in is running, so this also covers one that never
    // started.
    services_.forget(p);
    std::erase_if(plugins_, [&](const std::unique_ptr<Plugin>& q) { return q.get() == &p; });
}

void PluginRoster::unload_all() {
    while (!plugins_.empty()) unload(*plugins_.back());
}

Plugin* PluginRoster::find(std::string_view name) const {
    for (const auto& p : plugins_) {
        if (p->name() == name) return p.get();
    }
    return nullptr;
}

std::vector<Plugin*> PluginRoster::all() const {
    std::vector<Plugin*> out;
    for (const auto& p : plugins_) out.push_back(p.get());
    return out;
}

}  // namespace kelvane::devhost
