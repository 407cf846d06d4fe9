/*
 * Wraps the host's vault calls so that each integer result becomes a Status or Result, and owns
 * each value that vault_get hands out through a VaultValue. The codes are read the same way in
 * every call: 1 is success, 0 is a missing entry (false for has), and any other code becomes a
 * failed Status. A call the host does not offer comes back empty and turns into unavailable. get
 * builds its VaultValue before it looks at the code, so a value handed out is wiped and freed on
 * every return path.
 */
#include "plugin_support/vault.h"

#include <cstring>
#include <utility>

#include "platform/wipe_memory.h"

namespace kelvane {

VaultValue::VaultValue(HostApi host, char* value) : host_(host), value_(value) {}

VaultValue::~VaultValue() {
    reset();
}

// Nulling the source's pointer leaves it empty, so its destructor skips reset and the host frees
// the string only once.
VaultValue::VaultValue(VaultValue&& other) noexcept
    : host_(other.host_), value_(std::exchange(other.value_, nullptr)) {}

VaultValue& VaultValue::operator=(VaultValue&& other) noexcept {
    if (this != &other) {
        // reset runs first, so the value this object held is wiped and freed before the other's
        // pointer replaces it.
        reset();
        host_ = other.host_;
        value_ = std::exchange(other.value_, nullptr);
    }
    return *this;
}

void VaultValue::reset() {
    if (value_ == nullptr) return;
    // The bytes are wiped before vault_free hands the memory back. The length comes from strlen,
    // so the wipe covers the bytes up to the first NUL.
    platform::wipe_memory(value_, std::strlen(value_));
    host_.vault_free(value_);
    value_ = nullptr;
}

void wipe_text(std::string& text) {
    platform::wipe_memory(text.data(), text.size());
    text.clear();
}

bool Vault::offers_all() const {
    return host_.offers(&KelvaneHostTable::vault_get) && host_.offers(&KelvaneHostTable::vault_set) &&
           host_.offers(&KelvaneHostTable::vault_has) && host_.offers(&KelvaneHostTable::vault_free);
}

bool Vault::kept_only_until_quit() const {
    // has gives a false Result when the call fails or is unavailable, so only a successful true
    // answer counts.
    const Result<bool> kept = has(kHostVaultNamespace, kVaultKeptInMemoryKey);
    return kept && *kept;
}

std::string Vault::last_error() const {
    return host_.vault_last_error().value_or(std::string());
}

Status Vault::error_status(const char* op, int32_t code) const {
    // For example, vault_set returning -2 gives the reason "vault_set returned -2", and -1 with
    // the vault text "locked" gives "vault_set returned -1: locked".
    std::string reason = std::string(op) + " returned " + std::to_string(code);
    // Only an error result (-1) comes with a text worth asking for.
    if (code == -1) {
        const std::string text = last_error();
        if (!text.empty()) reason += ": " + text;
    }
    return Status::failed(std::move(reason));
}

Result<VaultValue> Vault::get(const char* ns, const char* key) const {
    if (!host_.offers(&KelvaneHostTable::vault_get) || !host_.offers(&KelvaneHostTable::vault_free)) {
        return Status::unavailable("the host offers no vault_get or vault_free");
    }
    char* raw = nullptr;
    const int32_t code = host_.vault_get(ns, key, &raw).value_or(-1);
    // Whatever the result, a value handed out is released.
    VaultValue value(host_, raw);
    // A 1 with a null pointer is reported as failed, because a Result holding an empty VaultValue
    // would look like a found secret.
    if (code == 1 && value.has_value()) return value;
    if (code == 1) return Status::failed("vault_get found the entry but handed out no value");
    if (code == 0) return Status::missing("no vault entry");
    return error_status("vault_get", code);
}

Status Vault::set(const char* ns, const char* key, const char* value) const {
    const auto code = host_.vault_set(ns, key, value);
    if (!code) return Status::unavailable("the host offers no vault_set");
    if (*code == 1) return Status::ok();
    return error_status("vault_set", *code);
}

Result<bool> Vault::has(const char* ns, const char* key) const {
    const auto code = host_.vault_has(ns, key);
    if (!code) return Status::unavailable("the host offers no vault_has");
    if (*code == 1) return true;
    if (*code == 0) return false;
    return error_status("vault_has", *code);
}

Status Vault::remove(const char* ns, const char* key) const {
    const auto code = host_.vault_delete(ns, key);
    if (!code) return Status::unavailable("the host offers no vault_delete");
    if (*code == 1) return Status::ok();
    if (*code == 0) return Status::missing("no vault entry");
    return error_status("vault_delete", *code);
}

}  // namespace kelvane
