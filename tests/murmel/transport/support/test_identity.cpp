#include "murmel/transport/support/test_identity.h"

#include <cstdlib>
#include <cstring>

#include "protocol/crypto.h"

namespace murmel_testkit {

SeedVaultHost::SeedVaultHost(std::string seed) : seed_hex(std::move(seed)) {
    table_.vault_set = &vault_set;
    table_.vault_get = &vault_get;
    table_.vault_has = &vault_has;
    table_.vault_free = &vault_free;
    table_.log_info = &log_line;
    table_.log_warn = &log_line;
    table_.log_error = &log_line;
    object_.host.table = &table_;
    object_.self = this;
}

SeedVaultHost& SeedVaultHost::of(KelvaneHost* host) {
    // The host object is the first member of Object, so the two share an address.
    return *reinterpret_cast<Object*>(host)->self;
}

int32_t SeedVaultHost::vault_set(KelvaneHost* host, const char*, const char*, const char* value) {
    of(host).seed_hex = value;
    return 1;
}

int32_t SeedVaultHost::vault_get(KelvaneHost* host, const char*, const char*, char** out) {
    SeedVaultHost& self = of(host);
    if (self.refuse_get || self.seed_hex.empty()) return self.refuse_get ? -1 : 0;
    *out = strdup(self.seed_hex.c_str());
    return 1;
}

int32_t SeedVaultHost::vault_has(KelvaneHost* host, const char*, const char*) {
    return of(host).seed_hex.empty() ? 0 : 1;
}

void SeedVaultHost::vault_free(KelvaneHost*, char* value) { std::free(value); }

void SeedVaultHost::log_line(KelvaneHost*, const char*, const char*) {}

TestIdentity::TestIdentity(const std::array<uint8_t, 32>& seed_bytes)
    : vault(kelvane::plugin::murmel::hex_encode(seed_bytes.data(), seed_bytes.size())), seed(seed_bytes) {
    identity.init(vault.host());
}

std::array<uint8_t, 32> seed_of(uint8_t fill) {
    std::array<uint8_t, 32> seed{};
    seed.fill(fill);
    return seed;
}

std::unique_ptr<TestIdentity> make_identity(uint8_t fill) { return std::make_unique<TestIdentity>(seed_of(fill)); }

}  // namespace murmel_testkit
