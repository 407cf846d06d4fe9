#pragma once
// A hand-built host for unit tests that need no development host: its vault,
// log and configuration behave as each test case says, and it records every
// call made to them. Entries it does not offer stay null; tests null more
// through table().

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kelvane/plugin_api.h"

namespace kelvane::test_support {

struct LogLine {
    std::string level;  // "info", "warn" or "error"
    std::string source;
    std::string text;
    bool operator==(const LogLine&) const = default;
};

struct VaultWrite {
    std::string service;
    std::string key;
    std::string value;
    bool operator==(const VaultWrite&) const = default;
};

struct ConfigWrite {
    std::string text;
    int32_t flags;
    bool operator==(const ConfigWrite&) const = default;
};

class RecordingHost {
public:
    RecordingHost();
    ~RecordingHost();
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    KelvaneHost* host() { return &object_.host; }
    KelvaneHostTable& table() { return table_; }

    // ---- vault ----
    // Stored entries, keyed "service/key".
    std::map<std::string, std::string> entries;
    // Overrides of what the operations return; unset means "behave normally".
    std::optional<int> has_result;
    std::optional<int> get_result;
    bool get_hands_null = false;
    int set_result = 1;      // a result other than 1 stores nothing
    std::string last_error;  // what vault_last_error returns (null when empty)

    std::vector<VaultWrite> writes;  // every vault_set attempt, stored or not
    // Vault operations in the order made: "has", "get", "set", "delete", "free"
    // (vault_last_error, a query, is not listed).
    std::vector<std::string> calls;
    int outstanding_values = 0;             // handed out by vault_get and not yet freed
    std::vector<std::string> freed_values;  // each value's bytes as vault_free got them back

    void put(const std::string& service, const std::string& key, const std::string& value);

    // ---- log ----
    std::vector<LogLine> logs;

    // ---- configuration ----
    // set_plugin_config stores the text as the section whatever the flags.
    std::optional<std::string> config;       // the section get_plugin_config returns; none: null
    int32_t config_set_result = 1;           // a result of 0 stores nothing
    std::vector<std::string> config_reads;   // the plug-in names asked for
    std::vector<ConfigWrite> config_writes;  // every set_plugin_config attempt

private:
    struct Object {
        KelvaneHost host;
        RecordingHost* self;
    };
    static RecordingHost& of(KelvaneHost* host);

    static int32_t vault_set(KelvaneHost* host, const char* ns, const char* key, const char* value);
    static int32_t vault_get(KelvaneHost* host, const char* ns, const char* key, char** out);
    static int32_t vault_has(KelvaneHost* host, const char* ns, const char* key);
    static int32_t vault_delete(KelvaneHost* host, const char* ns, const char* key);
    static void vault_free(KelvaneHost* host, char* value);
    static const char* vault_last_error(KelvaneHost* host);
    static void log_info(KelvaneHost* host, const char* source, const char* text);
    static void log_warn(KelvaneHost* host, const char* source, const char* text);
    static void log_error(KelvaneHost* host, const char* source, const char* text);
    static const char* get_plugin_config(KelvaneHost* host, const char* plugin_name);
    static int32_t set_plugin_config(KelvaneHost* host, const char* json_text, int32_t flags);

    KelvaneHostTable table_{};
    Object object_{};
    std::string config_handed_out_;
};

}  // namespace kelvane::test_support
