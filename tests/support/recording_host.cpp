#include "tests/support/recording_host.h"

#include <cstring>

namespace kelvane::test_support {

RecordingHost::RecordingHost() {
    table_.vault_set = &RecordingHost::vault_set;
    table_.vault_get = &RecordingHost::vault_get;
    table_.vault_has = &RecordingHost::vault_has;
    table_.vault_delete = &RecordingHost::vault_delete;
    table_.vault_free = &RecordingHost::vault_free;
    table_.vault_last_error = &RecordingHost::vault_last_error;
    table_.log_info = &RecordingHost::log_info;
    table_.log_warn = &RecordingHost::log_warn;
    table_.log_error = &RecordingHost::log_error;
    table_.get_plugin_config = &RecordingHost::get_plugin_config;
    table_.set_plugin_config = &RecordingHost::set_plugin_config;
    object_.host.table = &table_;
    object_.self = this;
}

RecordingHost::~RecordingHost() = default;

void RecordingHost::put(const std::string& service, const std::string& key, const std::string& value) {
    entries[service + "/" + key] = value;
}

RecordingHost& RecordingHost::of(KelvaneHost* host) {
    // The host object is the first member of Object, so the two share an address.
    return *reinterpret_cast<Object*>(host)->self;
}

int32_t RecordingHost::vault_set(KelvaneHost* host, const char* ns, const char* key, const char* value) {
    auto& self = of(host);
    self.calls.emplace_back("set");
    self.writes.push_back({ns, key, value});
    if (self.set_result == 1) self.entries[std::string(ns) + "/" + key] = value;
    return self.set_result;
}

int32_t RecordingHost::vault_get(KelvaneHost* host, const char* ns, const char* key, char** out) {
    auto& self = of(host);
    self.calls.emplace_back("get");
    if (self.get_hands_null) return 1;
    auto it = self.entries.find(std::string(ns) + "/" + key);
    if (self.get_result && *self.get_result != 1) return *self.get_result;
    if (it == self.entries.end()) return 0;
    char* copy = new char[it->second.size() + 1];
    std::memcpy(copy, it->second.c_str(), it->second.size() + 1);
    *out = copy;
    ++self.outstanding_values;
    return 1;
}

int32_t RecordingHost::vault_has(KelvaneHost* host, const char* ns, const char* key) {
    auto& self = of(host);
    self.calls.emplace_back("has");
    if (self.has_result) return *self.has_result;
    return self.entries.count(std::string(ns) + "/" + key) != 0 ? 1 : 0;
}

int32_t RecordingHost::vault_delete(KelvaneHost* host, const char* ns, const char* key) {
    auto& self = of(host);
    self.calls.emplace_back("delete");
    return self.entries.erase(std::string(ns) + "/" + key) != 0 ? 1 : 0;
}

void RecordingHost::vault_free(KelvaneHost* host, char* value) {
    auto& self = of(host);
    self.calls.emplace_back("free");
    --self.outstanding_values;
    self.freed_values.emplace_back(value);
    delete[] value;
}

const char* RecordingHost::vault_last_error(KelvaneHost* host) {
    auto& self = of(host);
    return self.last_error.empty() ? nullptr : self.last_error.c_str();
}

void RecordingHost::log_info(KelvaneHost* host, const char* source, const char* text) {
    of(host).logs.push_back({"info", source, text});
}

void RecordingHost::log_warn(KelvaneHost* host, const char* source, const char* text) {
    of(host).logs.push_back({"warn", source, text});
}

void RecordingHost::log_error(KelvaneHost* host, const char* source, const char* text) {
    of(host).logs.push_back({"error", source, text});
}

const char* RecordingHost::get_plugin_config(KelvaneHost* host, const char* plugin_name) {
    auto& self = of(host);
    self.config_reads.emplace_back(plugin_name != nullptr ? plugin_name : "");
    if (!self.config) return nullptr;
    // Stays valid until the next call, as a host's returned text does.
    self.config_handed_out_ = *self.config;
    return self.config_handed_out_.c_str();
}

int32_t RecordingHost::set_plugin_config(KelvaneHost* host, const char* json_text, int32_t flags) {
    auto& self = of(host);
    self.config_writes.push_back({json_text != nullptr ? json_text : "", flags});
    if (self.config_set_result != 0) self.config = json_text != nullptr ? json_text : "";
    return self.config_set_result;
}

}  // namespace kelvane::test_support
