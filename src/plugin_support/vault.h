#pragma once
// The host's secret vault, with results that say what happened, and values
// that are wiped and handed back to the host however the caller's code ends.

#include <cstddef>
#include <string>
#include <string_view>

#include "plugin_support/host_api.h"
#include "plugin_support/status.h"

namespace kelvane {

// A value handed out by vault_get. It stays the plug-in's until released:
// the destructor wipes its bytes and releases it through vault_free. Move-only.
class VaultValue {
public:
    VaultValue() = default;
    // Takes `value` (may be null) from the host; `host` must offer vault_free.
    VaultValue(HostApi host, char* value);
    ~VaultValue();
    VaultValue(VaultValue&& other) noexcept;
    VaultValue& operator=(VaultValue&& other) noexcept;
    VaultValue(const VaultValue&) = delete;
    VaultValue& operator=(const VaultValue&) = delete;

    bool has_value() const { return value_ != nullptr; }
    std::string_view view() const { return value_ != nullptr ? std::string_view(value_) : std::string_view(); }
    const char* c_str() const { return value_ != nullptr ? value_ : ""; }
    void reset();  // wipes and releases now

private:
    HostApi host_;
    char* value_ = nullptr;
};

// Wipes a text the plug-in copied a secret into, then empties it.
void wipe_text(std::string& text);

// The vault entry a host keeps for itself: 1 from vault_has while the vault
// lasts only until the host quits (the stand-in host started without a
// profile); a host that keeps its vault has no such entry.
inline constexpr const char* kHostVaultNamespace = "kelvane";
inline constexpr const char* kVaultKeptInMemoryKey = "kept_in_memory";

class Vault {
public:
    explicit Vault(HostApi host) : host_(host) {}

    // get, set, has and free: what a plug-in that keeps a secret needs.
    bool offers_all() const;

    // ok with the value; missing when the vault holds no such entry;
    // unavailable without vault_get or vault_free (a value that cannot be
    // released is never taken); failed on a vault error.
    Result<VaultValue> get(const char* ns, const char* key) const;
    // ok when stored (result 1); failed otherwise, with the vault's error text when it gives one.
    Status set(const char* ns, const char* key, const char* value) const;
    // true or false; failed on a result other than 1 or 0.
    Result<bool> has(const char* ns, const char* key) const;
    // ok when deleted (result 1); missing for result 0; failed otherwise.
    Status remove(const char* ns, const char* key) const;
    // True when the host says its vault goes when it quits; false when it
    // keeps it, cannot tell, or offers no vault.
    bool kept_only_until_quit() const;
    // The vault's last error text; empty when it has none or offers none.
    std::string last_error() const;

private:
    Status error_status(const char* op, int32_t code) const;

    HostApi host_;
};

}  // namespace kelvane
