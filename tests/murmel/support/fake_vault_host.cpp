/*
 * Stands in for the plugin host's vault and log functions, keeping vault entries in memory under
 * "namespace/key". Every callback is a static function in the host table that finds its instance
 * through the host pointer and records the call by name, so tests can check the order of calls.
 * Fields such as set_result, get_result, get_hands_null and has_result steer the answers, and
 * outstanding_values counts handed-out values until vault_free releases them.
 */
#include "murmel/support/fake_vault_host.h"

#include <cstring>

namespace murmel_test {

// Setting self to this is what lets each static callback find this instance from the host pointer
// alone.
FakeVaultHost::FakeVaultHost() {
    table_.vault_set = &FakeVaultHost::vault_set;
    table_.vault_get = &FakeVaultHost::vault_get;
    table_.vault_has = &FakeVaultHost::vault_has;
    table_.vault_free = &FakeVaultHost::vault_free;
    table_.log_info = &FakeVaultHost::log_info;
    table_.log_warn = &FakeVaultHost::log_warn;
    table_.log_error = &FakeVaultHost::log_error;
    object_.host.table = &table_;
    object_.self = this;
}

FakeVaultHost::~FakeVaultHost() = default;

// The seed goes under the same "namespace/key" form that the vault lookups build.
void FakeVaultHost::put_seed(const std::string& hex) { entries["peer-security/device_seed"] = hex; }

FakeVaultHost& FakeVaultHost::of(KelvaneHost* host) {
    // The host object is the first member of Object, so the two share an address.
    return *reinterpret_cast<Object*>(host)->self;
}

int32_t FakeVaultHost::vault_set(KelvaneHost* host, const char* ns, const char* key, const char* value) {
    auto& self = of(host);
    self.calls.emplace_back("set");
    self.writes.push_back({ns, key, value});
    // The write is always logged, but it is kept only when set_result is 1, the success value.
    if (self.set_result == 1) self.entries[std::string(ns) + "/" + key] = value;
    return self.set_result;
}

int32_t FakeVaultHost::vault_get(KelvaneHost* host, const char* ns, const char* key, char** out) {
    auto& self = of(host);
    self.calls.emplace_back("get");
    // This reports success without writing to *out or counting a value.
    if (self.get_hands_null) return 1;
    auto it = self.entries.find(std::string(ns) + "/" + key);
    // A get_result other than 1 overrides the answer even for a stored key; a get_result of 1
    // falls through to the real lookup, where a missing key gives 0.
    if (self.get_result && *self.get_result != 1) return *self.get_result;
    if (it == self.entries.end()) return 0;
    // The copy includes the terminating null; a test that ends with outstanding_values at zero saw
    // a free for every value handed out.
    char* copy = new char[it->second.size() + 1];
    std::memcpy(copy, it->second.c_str(), it->second.size() + 1);
    *out = copy;
    ++self.outstanding_values;
    return 1;
}

int32_t FakeVaultHost::vault_has(KelvaneHost* host, const char* ns, const char* key) {
    auto& self = of(host);
    self.calls.emplace_back("has");
    if (self.has_result) return *self.has_result;
    return self.entries.count(std::string(ns) + "/" + key) != 0 ? 1 : 0;
}

void FakeVaultHost::vault_free(KelvaneHost* host, char* value) {
    auto& self = of(host);
    self.calls.emplace_back("free");
    // The count drops for any pointer passed in, whether or not vault_get handed it out.
    --self.outstanding_values;
    delete[] value;
}

void FakeVaultHost::log_info(KelvaneHost* host, const char* source, const char* text) {
    of(host).logs.push_back({"info", source, text});
}

void FakeVaultHost::log_warn(KelvaneHost* host, const char* source, const char* text) {
    of(host).logs.push_back({"warn", source, text});
}

void FakeVaultHost::log_error(KelvaneHost* host, const char* source, const char* text) {
    of(host).logs.push_back({"error", source, text});
}

}  // namespace murmel_test
