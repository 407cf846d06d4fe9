#include "murmel/identity/device_identity.h"

#include <array>
#include <utility>

#include "murmel/protocol/crypto.h"
#include "plugin_support/logger.h"
#include "plugin_support/vault.h"

namespace kelvane::plugin::murmel {

namespace {

Logger logger_for(HostApi host) {
    return Logger(host, kLogSource);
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

DeviceIdentity::DeviceIdentity(RandomSource random) : random_(std::move(random)) {}

namespace {

// The user's words for a vault failure, with the host's own reason when it gives one.
std::string vault_problem(HostApi host, const char* what) {
    const std::string reason = Vault(host).last_error();
    return reason.empty() ? std::string(what) : std::string(what) + " (" + reason + ")";
}

}  // namespace

int DeviceIdentity::init(HostApi host) {
    available = 0;
    problem.clear();
    remedy.clear();
    if (host.table() == nullptr) return kIdentityDisabled;
    const Logger log = logger_for(host);
    const Vault vault(host);
    if (!vault.offers_all()) {
        log.warn("ChatIdentity: secret store unavailable, secure identity disabled");
        return kIdentityDisabled;
    }
    const Result<bool> has = vault.has(kVaultService, kVaultSeedKey);
    if (has && *has) {
        if (load(host) == kIdentityLoaded) {
            log.info("ChatIdentity: loaded existing device identity");
            return kIdentityLoaded;
        }
        log.warn("ChatIdentity: stored seed is invalid, secure identity disabled (will not regenerate)");
        problem = vault_problem(host, "the device seed in the vault cannot be used");
        // The vault itself reads fine: waiting changes nothing. Only a new
        // seed mends it, and that is a new device to every peer.
        // Named with the host's own command for it: the vault is the host's,
        // and no tool of murmel's can reach it.
        remedy = std::string("To start again as a new device, remove the vault's entry ") + kVaultService + " / " +
                 kVaultSeedKey + " (in kelvane-devhost: vault-delete " + kVaultService + " " + kVaultSeedKey +
                 ") and start murmel again; peers then see a new device and must trust it again.";
        available = 0;
        return kIdentityDisabled;
    }
    if (has) {
        if (generate(host) == kIdentityGenerated) {
            log.info("ChatIdentity: generated new device identity");
            return kIdentityGenerated;
        }
        log.warn("ChatIdentity: failed to generate/store seed, secure identity disabled");
        problem = vault_problem(host, "no device seed could be made and kept in the vault");
        remedy = "Once the vault can be written, start murmel again.";
        available = 0;
        return kIdentityDisabled;
    }
    log.warn("ChatIdentity: vault error checking for seed, secure identity disabled");
    problem = vault_problem(host, "the vault cannot be read");
    // Waiting mends nothing: the vault is the host's file, and what is wrong
    // with it is the host's reason above. The person chooses between this
    // device's identity, which only the vault it was kept in brings back,
    // and a new one.
    remedy =
        "To keep this device's identity, quit, mend the vault as the host's reason says or put back a copy of "
        "it, and start murmel again. To start as a new device instead, quit, move the vault away (the host then "
        "makes a new one) and start murmel again; peers then see a new device and must trust it again.";
    return kIdentityDisabled;
}

int DeviceIdentity::generate(HostApi host) {
    SecretScratch s;
    if (!random_seed32(random_, s.seed)) {
        logger_for(host).warn("ChatIdentity: OS RNG failed, cannot generate seed");
        return kIdentityDisabled;
    }
    s.hex = hex_encode(s.seed.data(), s.seed.size());
    if (!Vault(host).set(kVaultService, kVaultSeedKey, s.hex.c_str())) {
        logger_for(host).warn("ChatIdentity: failed to store seed in vault");
        return kIdentityDisabled;
    }
    std::array<uint8_t, 32> pk{};
    ed25519_key_pair_from_seed(s.seed, pk, s.secret_key);
    set_public_key(pk);
    available = 1;
    return kIdentityGenerated;
}

int DeviceIdentity::load(HostApi host) {
    SecretScratch s;
    if (!read_seed(host, &s.hex)) return kIdentityDisabled;
    if (!hex_decode(s.hex, s.seed.data(), s.seed.size())) {
        logger_for(host).warn("ChatIdentity: stored seed has invalid hex format");
        return kIdentityDisabled;
    }
    std::array<uint8_t, 32> pk{};
    ed25519_key_pair_from_seed(s.seed, pk, s.secret_key);
    set_public_key(pk);
    available = 1;
    return kIdentityLoaded;
}

bool DeviceIdentity::read_seed(HostApi host, std::string* out) const {
    Result<VaultValue> value = Vault(host).get(kVaultService, kVaultSeedKey);
    if (!value) return false;
    if (out != nullptr) out->assign(value->view());
    return true;
}

bool DeviceIdentity::sign_handshake(HostApi host, std::string_view role, std::span<const uint8_t, 64> transcript,
                                    std::span<uint8_t, 64> signature) const {
    if (available == 0 || !Vault(host).offers_all()) return false;
    SecretScratch s;
    if (!read_seed(host, &s.hex)) return false;
    if (!hex_decode(s.hex, s.seed.data(), s.seed.size())) return false;
    sign_handshake_with_seed(s.seed, role, transcript, signature);
    return true;
}

}  // namespace kelvane::plugin::murmel
