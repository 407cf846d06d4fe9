/*
 * Opens a plug-in's shared library and fetches its descriptor through kelvane_plugin_init, then
 * holds them in a Plugin. The Plugin sets up the host object handed to the plug-in, reads and
 * checks its info record, and on destruction pins outside libraries before closing its own. A
 * handle is closed on every failure path in open_plugin_library, so a failed open leaves nothing
 * loaded.
 */
#include "devhost/base/plugin.h"

#include <dlfcn.h>

#include "devhost/base/library_pins.h"

namespace kelvane::devhost {

const char* describe(PluginState state) {
    switch (state) {
        case PluginState::loaded:
            return "loaded";
        case PluginState::running:
            return "running";
        case PluginState::init_failed:
            return "init failed";
        case PluginState::stopped:
            return "stopped";
    }
    return "?";
}

Plugin::Plugin(OperationContext& operations, std::string path, void* library, const PluginDescriptor* descriptor,
               const KelvaneHostTable& table)
    : path_(std::move(path)), library_(library), descriptor_(descriptor), table_(table) {
    object_.base.table = &table_;
    object_.magic = kHostObjectMagic;
    object_.operations = &operations;
    object_.plugin = this;
}

Plugin::~Plugin() {
    // Cleared first so a host object pointer kept past destruction no longer carries the marker.
    object_.magic = 0;
    if (!library_) return;
    // Pinning happens before dlclose, so libraries outside the plug-in's folder stay mapped once
    // it is gone.
    keep_outside_libraries_loaded(path_);
    dlclose(library_);
}

// Plug-ins that failed to initialise or were stopped refuse calls; only loaded and running ones
// accept them.
bool Plugin::accepts_calls() const {
    PluginState s = state();
    return s == PluginState::loaded || s == PluginState::running;
}

// name_ is set to the fallback first, so a missing get_info or an empty name keeps it. Problems
// are joined with "; " and the last separator is trimmed, e.g. "api_version is X, not Y; get_info
// gave no name"; an empty string means none.
std::string Plugin::read_info(const std::string& fallback_name) {
    std::string problems;
    name_ = fallback_name;
    if (!descriptor_->get_info) return problems;
    PluginInfo info{};
    PluginInfo* out = descriptor_->get_info(&info);
    // The fields are still read from the local record even when get_info returned another pointer.
    if (out != &info) problems += "get_info did not return the record it was given; ";
    api_version_ = info.api_version;
    if (info.api_version != kPluginApiVersion) {
        problems +=
            "api_version is " + std::to_string(info.api_version) + ", not " + std::to_string(kPluginApiVersion) + "; ";
    }
    if (info.name && *info.name) name_ = info.name;
    else problems += "get_info gave no name; ";
    if (info.version) version_ = info.version;
    if (info.description) description_ = info.description;
    if (info.author) author_ = info.author;
    if (!problems.empty()) problems.resize(problems.size() - 2);
    return problems;
}

OpenedLibrary open_plugin_library(const std::string& path, std::string* error) {
    // A bare name would make dlopen search the library path; plug-ins are files.
    std::string where = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves every symbol at open, so missing ones fail here; RTLD_LOCAL keeps the
    // plug-in's symbols out of other libraries' lookups.
    void* lib = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        if (error) *error = std::string("cannot load ") + path + ": " + dlerror();
        return {};
    }
    auto entry = reinterpret_cast<KelvanePluginInitFn>(dlsym(lib, "kelvane_plugin_init"));
    if (!entry) {
        if (error) *error = path + " has no kelvane_plugin_init";
        dlclose(lib);
        return {};
    }
    const PluginDescriptor* d = entry();
    if (!d) {
        if (error) *error = path + ": kelvane_plugin_init returned null";
        dlclose(lib);
        return {};
    }
    return {lib, d};
}

}  // namespace kelvane::devhost
