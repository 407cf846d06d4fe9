#pragma once
// Device identities for tests, benchmarks and the test endpoint: each one has
// its own stand-in host whose vault holds its seed.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "kelvane/plugin_api.h"
#include "murmel/identity/device_identity.h"
#include "tests/murmel/support/seed_vault.h"
#include "tests/support/recording_host.h"

namespace murmel_testkit {

using kelvane::plugin::murmel::DeviceIdentity;
using kelvane::plugin::murmel::IdentitySigner;

// An identity loaded through its own vault host; the host stays with it, since
// every handshake signature reads the seed again through the signer.
struct TestIdentity {
    explicit TestIdentity(const std::array<uint8_t, 32>& seed);
    kelvane::test_support::RecordingHost vault;
    DeviceIdentity identity;
    IdentitySigner signer{identity, vault.host()};
    std::array<uint8_t, 32> seed;

    KelvaneHost* host() { return vault.host(); }
};

// A seed of 32 bytes all equal to `fill` (distinct fills, distinct identities).
std::array<uint8_t, 32> seed_of(uint8_t fill);
// A seed that carries `number` (distinct numbers, distinct identities), for
// tests that need more identities than fills.
std::array<uint8_t, 32> seed_numbered(uint64_t number);
std::unique_ptr<TestIdentity> make_identity(uint8_t fill);

}  // namespace murmel_testkit
