#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

class OperationContext;
class Plugin;

// What a plug-in receives as its KelvaneHost: the table pointer first (all the
// plug-in reads), then the host's own data, so every operation knows its caller.
struct HostObject {
    KelvaneHost base;
    uint64_t magic;
    OperationContext* operations;
    Plugin* plugin;
};
constexpr uint64_t kHostObjectMagic = 0x6b656c76616e6568ULL;

enum class PluginState {
    loaded,       // library open, init not called yet (or running right now)
    running,      // init returned 0; shutdown not finished
    init_failed,  // init returned non-zero; nothing else is called
    stopped,      // shutdown returned
};

const char* describe(PluginState state);

// Texts the host hands back to a plug-in; each stays valid until the same
// plug-in calls the same operation again.
struct ReturnedTexts {
    std::string config;
    std::string clipboard;
    std::string vault_error;
    std::vector<std::string> directory_names;  // what the DirEntry names of list_directory point at
};

// One loaded plug-in: its library, descriptor, info, its own copy of the host
// table (entries can be nulled to test a host without that feature) and its
// own host object.
class Plugin {
public:
    // `library` may be null for a descriptor that lives in this process.
    // Every operation the plug-in calls through its host object reaches the host through `operations`.
    Plugin(OperationContext& operations, std::string path, void* library, const PluginDescriptor* descriptor,
           const KelvaneHostTable& table);
    ~Plugin();  // closes the library
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Asks get_info for the record; `fallback_name` serves when there is no
    // get_info or it gives no name. Returns problems found, empty when none.
    std::string read_info(const std::string& fallback_name);

    const std::string& name() const { return name_; }
    const std::string& version() const { return version_; }
    const std::string& description() const { return description_; }
    const std::string& author() const { return author_; }
    uint32_t api_version() const { return api_version_; }
    const std::string& path() const { return path_; }
    const PluginDescriptor& descriptor() const { return *descriptor_; }

    KelvaneHost* host_object() { return &object_.base; }
    KelvaneHostTable& table() { return table_; }

    PluginState state() const { return state_.load(); }
    void set_state(PluginState s) { state_.store(s); }
    bool accepts_calls() const;  // the host object is valid (from init until shutdown returns)
    int32_t init_result() const { return init_result_; }
    void set_init_result(int32_t r) { init_result_ = r; }

    ReturnedTexts& returned() { return returned_; }
    // The error of the plug-in's last vault operation; nothing after a success.
    std::optional<std::string>& vault_error() { return vault_error_; }

private:
    std::string path_;
    void* library_ = nullptr;
    const PluginDescriptor* descriptor_ = nullptr;
    KelvaneHostTable table_{};
    HostObject object_{};
    std::string name_, version_, description_, author_;
    uint32_t api_version_ = 0;
    std::atomic<PluginState> state_{PluginState::loaded};
    int32_t init_result_ = 0;
    ReturnedTexts returned_;
    std::optional<std::string> vault_error_;
};

// Opens a plug-in library and takes its descriptor from kelvane_plugin_init.
// Returns the library handle and descriptor, or null with a reason.
struct OpenedLibrary {
    void* library = nullptr;
    const PluginDescriptor* descriptor = nullptr;
};
OpenedLibrary open_plugin_library(const std::string& path, std::string* error);

}  // namespace kelvane::devhost
