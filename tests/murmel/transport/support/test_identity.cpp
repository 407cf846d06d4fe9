/*
 * Builds device identities from fixed seeds: each TestIdentity writes its seed as hex into its own
 * vault host and loads the identity from there. The seed alone decides which identity a test gets.
 */
#include "tests/murmel/transport/support/test_identity.h"

#include <gtest/gtest.h>

#include "murmel/protocol/crypto.h"

namespace murmel_testkit {

TestIdentity::TestIdentity(const std::array<uint8_t, 32>& seed_bytes) : seed(seed_bytes) {
    murmel_test::put_seed(vault, kelvane::plugin::murmel::hex_encode(seed_bytes.data(), seed_bytes.size()));
    EXPECT_EQ(identity.init(vault.host()), kelvane::plugin::murmel::kIdentityLoaded);
}

// For example, fill 0x11 gives 32 bytes that are all 0x11.
std::array<uint8_t, 32> seed_of(uint8_t fill) {
    std::array<uint8_t, 32> seed{};
    seed.fill(fill);
    return seed;
}

std::array<uint8_t, 32> seed_numbered(uint64_t number) {
    std::array<uint8_t, 32> seed{};
    seed.fill(0xA5);
    // Little-endian into the first 8 bytes: 258 puts 0x02 in byte 0 and 0x01 in byte 1, and the
    // other 24 bytes keep the constant fill.
    for (size_t i = 0; i < 8; ++i) seed[i] = static_cast<uint8_t>(number >> (8 * i));
    return seed;
}

std::unique_ptr<TestIdentity> make_identity(uint8_t fill) {
    return std::make_unique<TestIdentity>(seed_of(fill));
}

}  // namespace murmel_testkit
