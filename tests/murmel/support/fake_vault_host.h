#pragma once
// A hand-built host whose vault and log behave as each test case says, and
// which records every call made to them.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kelvane/plugin_api.h"

namespace murmel_test {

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

class FakeVaultHost {
public:
    FakeVaultHost();
    ~FakeVaultHost();
    FakeVaultHost(const FakeVaultHost&) = delete;
    FakeVaultHost& operator=(const FakeVaultHost&) = delete;

    KelvaneHost* host() { return &object_.host; }
    KelvaneHostTable& table() { return table_; }

    // Stored entries, keyed "service/key".
    std::map<std::string, std::string> entries;
    // Overrides of what the operations return; unset means "behave normally".
    std::optional<int> has_result;
    std::optional<int> get_result;
    bool get_hands_null = false;
    int set_result = 1;  // a result other than 1 stores nothing

    std::vector<LogLine> logs;
    std::vector<VaultWrite> writes;  // every vault_set attempt, stored or not
    std::vector<std::string> calls;  // "has", "get", "set", "free" in the order made
    int outstanding_values = 0;  // handed out by vault_get and not yet freed

    void put_seed(const std::string& hex);

private:
    struct Object {
        KelvaneHost host;
        FakeVaultHost* self;
    };
    static FakeVaultHost& of(KelvaneHost* host);

    static int32_t vault_set(KelvaneHost* host, const char* ns, const char* key, const char* value);
    static int32_t vault_get(KelvaneHost* host, const char* ns, const char* key, char** out);
    static int32_t vault_has(KelvaneHost* host, const char* ns, const char* key);
    static void vault_free(KelvaneHost* host, char* value);
    static void log_info(KelvaneHost* host, const char* source, const char* text);
    static void log_warn(KelvaneHost* host, const char* source, const char* text);
    static void log_error(KelvaneHost* host, const char* source, const char* text);

    KelvaneHostTable table_{};
    Object object_{};
};

}  // namespace murmel_test
