#include "protocol/identity.h"

#include <cstring>
#include <utility>

#include "protocol/crypto.h"

namespace kelvane::plugin::murmel {

namespace {

const KelvaneHostTable* host_table(KelvaneHost* host) { return host != nullptr ? host->table : nullptr; }

bool has_vault(const KelvaneHostTable* t) {
    return t != nullptr && t->vault_get != nullptr && t->vault_set != nullptr && t->vault_has != nullptr &&
           t->vault_free != nullptr;
}

void log_info(KelvaneHost* host, const char* text) {
    if (host->table->log_info != nullptr) host->table->log_info(host, kLogSource, text);
}

void log_warn(KelvaneHost* host, const char* text) {
    if (host->table->log_warn != nullptr) host->table->log_warn(host, kLogSource, text);
}

void wipe_text(std::string& text) {
    secure_wipe(text.data(), text.size());
    text.clear();
}

// Seed and secret key of one operation; wiped however the operation ends.
struct SecretScratch {
    std::array<uint8_t, 32> seed{};
    std::array<uint8_t, 64> secret_key{};
    std::string hex;
    SecretScratch() = default;
    SecretScratch(const SecretScratch&) = delete;
    SecretScratch& operator=(const SecretScratch&) = delete;
    ~SecretScratch() {
        secure_wipe(seed.data(), seed.size());
        secure_wipe(secret_key.data(), secret_key.size());
        wipe_text(hex);
    }
};

}  // namespace

ChatIdentity::ChatIdentity(RandomSource random) : random_(std::move(random)) {}

int ChatIdentity::init(KelvaneHost* host) {
    available = 0;
    const KelvaneHostTable* t = host_table(host);
    if (t == nullptr) return kIdentityDisabled;
    if (!has_vault(t)) {
        log_warn(host, "ChatIdentity: secret store unavailable, secure identity disabled");
        return kIdentityDisabled;
    }
    const int has = t->vault_has(host, kVaultService, kVaultSeedKey);
    if (has == 1) {
        if (load(host) == kIdentityLoaded) {
            log_info(host, "ChatIdentity: loaded existing device identity");
            return kIdentityLoaded;
        }
        log_warn(host, "ChatIdentity: stored seed is invalid, secure identity disabled (will not regenerate)");
        available = 0;
        return kIdentityDisabled;
    }
    if (has == 0) {
        if (generate(host) == kIdentityGenerated) {
            log_info(host, "ChatIdentity: generated new device identity");
            return kIdentityGenerated;
        }
        log_warn(host, "ChatIdentity: failed to generate/store seed, secure identity disabled");
        available = 0;
        return kIdentityDisabled;
    }
    log_warn(host, "ChatIdentity: vault error checking for seed, secure identity disabled");
    return kIdentityDisabled;
}

int ChatIdentity::generate(KelvaneHost* host) {
    SecretScratch s;
    if (!random_seed32(random_, s.seed)) {
        log_warn(host, "ChatIdentity: OS RNG failed, cannot generate seed");
        return kIdentityDisabled;
    }
    s.hex = hex_encode(s.seed.data(), s.seed.size());
    if (host->table->vault_set(host, kVaultService, kVaultSeedKey, s.hex.c_str()) != 1) {
        log_warn(host, "ChatIdentity: failed to store seed in vault");
        return kIdentityDisabled;
    }
    std::array<uint8_t, 32> pk{};
    ed25519_key_pair_from_seed(s.seed, pk, s.secret_key);
    set_public_key(pk);
    available = 1;
    return kIdentityGenerated;
}

int ChatIdentity::load(KelvaneHost* host) {
    SecretScratch s;
    if (!read_seed(host, &s.hex)) return kIdentityDisabled;
    if (!hex_decode(s.hex, s.seed.data(), s.seed.size())) {
        log_warn(host, "ChatIdentity: stored seed has invalid hex format");
        return kIdentityDisabled;
    }
    std::array<uint8_t, 32> pk{};
    ed25519_key_pair_from_seed(s.seed, pk, s.secret_key);
    set_public_key(pk);
    available = 1;
    return kIdentityLoaded;
}

bool ChatIdentity::read_seed(KelvaneHost* host, std::string* out) const {
    char* value = nullptr;
    const int rc = host->table->vault_get(host, kVaultService, kVaultSeedKey, &value);
    if (rc != 1 || value == nullptr) {
        // A host that hands out a value with a failure code still owns it.
        if (value != nullptr) host->table->vault_free(host, value);
        return false;
    }
    if (out != nullptr) out->assign(value);
    host->table->vault_free(host, value);
    return true;
}

void ChatIdentity::set_public_key(std::span<const uint8_t, 32> key) {
    public_key.fill(0);
    fingerprint.fill(0);
    node_id = 0;
    std::memcpy(public_key.data(), key.data(), public_key.size());
    fingerprint_bytes(public_key, fingerprint);
    node_id = node_id_from_fingerprint(fingerprint);
}

std::string ChatIdentity::short_fingerprint() const {
    return available != 0 ? format_short_fingerprint(fingerprint) : std::string();
}

std::string ChatIdentity::full_fingerprint() const {
    return available != 0 ? format_fingerprint(fingerprint) : std::string();
}

std::string ChatIdentity::public_key_hex() const {
    return available != 0 ? hex_encode(public_key.data(), public_key.size()) : std::string();
}

bool ChatIdentity::sign_handshake(KelvaneHost* host, std::string_view role, std::span<const uint8_t, 64> transcript,
                                  std::span<uint8_t, 64> signature) const {
    if (available == 0 || !has_vault(host_table(host))) return false;
    SecretScratch s;
    if (!read_seed(host, &s.hex)) return false;
    if (!hex_decode(s.hex, s.seed.data(), s.seed.size())) return false;
    std::array<uint8_t, 32> pk{};
    ed25519_key_pair_from_seed(s.seed, pk, s.secret_key);
    if (role == kRoleResponder) {
        sign_auth_resp(signature, s.secret_key, transcript);
    } else {
        sign_auth_init(signature, s.secret_key, transcript);
    }
    return true;
}

}  // namespace kelvane::plugin::murmel
