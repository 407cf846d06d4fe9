#pragma once
// Device identities for tests, benchmarks and the test endpoint: each one has
// its own stand-in host whose vault holds exactly one seed.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "kelvane/plugin_api.h"
#include "protocol/identity.h"

namespace murmel_testkit {

using kelvane::plugin::murmel::ChatIdentity;

// A host offering the four vault operations (one entry) and logs that go nowhere.
class SeedVaultHost {
public:
    explicit SeedVaultHost(std::string seed_hex);
    SeedVaultHost(const SeedVaultHost&) = delete;
    SeedVaultHost& operator=(const SeedVaultHost&) = delete;

    KelvaneHost* host() { return &object_.host; }

    std::string seed_hex;     // the stored seed; empty: nothing stored
    bool refuse_get = false;  // vault_get fails: no signature can be made

private:
    struct Object {
        KelvaneHost host;
        SeedVaultHost* self;
    };
    static SeedVaultHost& of(KelvaneHost* host);
    static int32_t vault_set(KelvaneHost* host, const char* ns, const char* key, const char* value);
    static int32_t vault_get(KelvaneHost* host, const char* ns, const char* key, char** out);
    static int32_t vault_has(KelvaneHost* host, const char* ns, const char* key);
    static void vault_free(KelvaneHost* host, char* value);
    static void log_line(KelvaneHost* host, const char* source, const char* text);

    KelvaneHostTable table_{};
    Object object_{};
};

// An identity loaded through its own vault host; the host stays with it, since
// every handshake signature reads the seed again.
struct TestIdentity {
    explicit TestIdentity(const std::array<uint8_t, 32>& seed);
    SeedVaultHost vault;
    ChatIdentity identity;
    std::array<uint8_t, 32> seed;

    KelvaneHost* host() { return vault.host(); }
};

// A seed of 32 bytes all equal to `fill` (distinct fills, distinct identities).
std::array<uint8_t, 32> seed_of(uint8_t fill);
std::unique_ptr<TestIdentity> make_identity(uint8_t fill);

}  // namespace murmel_testkit
