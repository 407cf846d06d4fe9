// The device identity over every vault behaviour: results, exact log lines and
// what is written to the vault.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "murmel/identity/device_identity.h"
#include "murmel/protocol/crypto.h"
#include "tests/murmel/protocol/test_support.h"
#include "tests/murmel/support/seed_vault.h"

namespace {

using namespace kelvane::plugin::murmel;
using kelvane::test_support::LogLine;
using kelvane::test_support::VaultWrite;
using murmel_test::put_seed;
using murmel_test::RecordingHost;

// RFC 8032 test 1: a seed whose public key is known.
const std::string kSeedHex = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
// The expected key for kSeedHex in lower-case hex; the upper-case row expects the same value, so
// seed decoding must ignore case.
const std::string kPublicHex = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
// What the counting source starting at 0x10 draws as a seed.
const std::string kCountingSeedHex = "101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f";

// Each expected log line is the level, "murmel" and the text, and host.logs is compared as a whole
// vector, so an extra or reordered line fails a case.
LogLine info(const char* text) {
    return {"info", "murmel", text};
}
LogLine warn(const char* text) {
    return {"warn", "murmel", text};
}

// The exact texts init must log; a row lists them in the order they appear, e.g. a malformed seed
// gives kBadHex and then kInvalid.
const char* const kLoaded = "ChatIdentity: loaded existing device identity";
const char* const kGenerated = "ChatIdentity: generated new device identity";
const char* const kNoStore = "ChatIdentity: secret store unavailable, secure identity disabled";
const char* const kHasError = "ChatIdentity: vault error checking for seed, secure identity disabled";
// Logged for every failure after has reported a seed: get failing, get finding nothing, a null
// value, or bad hex. In none of these rows does init write a new seed.
const char* const kInvalid = "ChatIdentity: stored seed is invalid, secure identity disabled (will not regenerate)";
const char* const kBadHex = "ChatIdentity: stored seed has invalid hex format";
const char* const kRngFailed = "ChatIdentity: OS RNG failed, cannot generate seed";
// Follows kRngFailed or kStoreFailed, so in the table a failed generation always logs two
// warnings.
const char* const kGenFailed = "ChatIdentity: failed to generate/store seed, secure identity disabled";
const char* const kStoreFailed = "ChatIdentity: failed to store seed in vault";

// One row of the behaviour table: setup shapes the RecordingHost before init, and the remaining
// fields say what init must return, log, write and leave in the vault.
struct IdentityCase {
    const char* name;
    std::function<void(RecordingHost&)> setup;
    bool rng_fails;
    // One of kIdentityLoaded, kIdentityGenerated or kIdentityDisabled.
    int result;
    std::vector<LogLine> logs;
    std::vector<VaultWrite> writes;
    // Besides hex, the marker "(counting)" stands for the key derived at run time from the
    // counting seed.
    std::string public_key_hex;      // empty: identity unavailable
    std::string seed_after;          // the vault entry afterwards ("-" none)
    std::vector<std::string> calls;  // vault operations in the order made
};

TEST(DeviceIdentity, VaultBehaviourTable) {
    // The one write a successful generation makes, and also the write attempted in both rows where
    // the vault then refuses it.
    const VaultWrite counting_write{"peer-security", "device_seed", kCountingSeedHex};
    // An upper-cased copy of the seed: it must load to the same key and stay stored as written,
    // since a load never rewrites the entry.
    std::string upper = kSeedHex;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The same length as kSeedHex with only its last character made non-hex, so only the character
    // check can reject it.
    const std::string bad_char = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f6g";

    using Calls = std::vector<std::string>;
    // Expected vault call sequences. In these rows a get that hands back a value is followed by
    // free, while a failed or empty get ends the sequence there.
    const Calls has_get_free = {"has", "get", "free"};
    const Calls has_get = {"has", "get"};
    const Calls has_set = {"has", "set"};
    // has alone: either has itself failed, or the random source failed before anything was stored.
    const Calls has_only = {"has"};
    const std::vector<IdentityCase> cases = {
        {"present",
         [&](RecordingHost& h) { put_seed(h, kSeedHex); },
         false,
         kIdentityLoaded,
         {info(kLoaded)},
         {},
         kPublicHex,
         kSeedHex,
         has_get_free},
        {"present_upper_case",
         [&](RecordingHost& h) { put_seed(h, upper); },
         false,
         kIdentityLoaded,
         {info(kLoaded)},
         {},
         kPublicHex,
         upper,
         has_get_free},
        {"absent_generates_and_stores",
         [](RecordingHost&) {},
         false,
         kIdentityGenerated,
         {info(kGenerated)},
         {counting_write},
         "(counting)",
         kCountingSeedHex,
         has_set},
        {"has_reports_error",
         [&](RecordingHost& h) { h.has_result = -1; },
         false,
         kIdentityDisabled,
         {warn(kHasError)},
         {},
         "",
         "-",
         has_only},
        {"has_reports_odd_value",
         [&](RecordingHost& h) { h.has_result = 7; },
         false,
         kIdentityDisabled,
         {warn(kHasError)},
         {},
         "",
         "-",
         has_only},
        {"present_but_get_fails",
         [&](RecordingHost& h) {
             // has finds the seed put here, then get reports an error; the stored entry must
             // survive unchanged.
             put_seed(h, kSeedHex);
             h.get_result = -1;
         },
         false,
         kIdentityDisabled,
         {warn(kInvalid)},
         {},
         "",
         kSeedHex,
         has_get},
        {"present_but_get_absent",
         [&](RecordingHost& h) { h.has_result = 1; },
         false,
         kIdentityDisabled,
         {warn(kInvalid)},
         {},
         "",
         "-",
         has_get},
        {"get_found_with_null_value",
         [&](RecordingHost& h) {
             // get reports success but hands no value. This must count as an invalid seed, with
             // nothing to free, so the calls stop at get.
             put_seed(h, kSeedHex);
             h.get_hands_null = true;
         },
         false,
         kIdentityDisabled,
         {warn(kInvalid)},
         {},
         "",
         kSeedHex,
         has_get},
        {"seed_63_chars",
         [&](RecordingHost& h) { put_seed(h, kSeedHex.substr(0, 63)); },
         false,
         kIdentityDisabled,
         {warn(kBadHex), warn(kInvalid)},
         {},
         "",
         kSeedHex.substr(0, 63),
         has_get_free},
        {"seed_65_chars",
         [&](RecordingHost& h) { put_seed(h, kSeedHex + "0"); },
         false,
         kIdentityDisabled,
         {warn(kBadHex), warn(kInvalid)},
         {},
         "",
         kSeedHex + "0",
         has_get_free},
        {"seed_not_hex",
         [&](RecordingHost& h) { put_seed(h, bad_char); },
         false,
         kIdentityDisabled,
         {warn(kBadHex), warn(kInvalid)},
         {},
         "",
         bad_char,
         has_get_free},
        {"seed_empty",
         [&](RecordingHost& h) { put_seed(h, ""); },
         false,
         kIdentityDisabled,
         {warn(kBadHex), warn(kInvalid)},
         {},
         "",
         "",
         has_get_free},
        {"random_source_fails",
         [](RecordingHost&) {},
         true,
         kIdentityDisabled,
         {warn(kRngFailed), warn(kGenFailed)},
         {},
         "",
         "-",
         has_only},
        {"vault_refuses_seed",
         [](RecordingHost& h) { h.set_result = 0; },
         false,
         kIdentityDisabled,
         {warn(kStoreFailed), warn(kGenFailed)},
         {counting_write},
         "",
         "-",
         has_set},
        {"vault_set_errors",
         [](RecordingHost& h) { h.set_result = -1; },
         false,
         kIdentityDisabled,
         {warn(kStoreFailed), warn(kGenFailed)},
         {counting_write},
         "",
         "-",
         has_set},
        {"no_vault_get",
         [](RecordingHost& h) { h.table().vault_get = nullptr; },
         false,
         kIdentityDisabled,
         {warn(kNoStore)},
         {},
         "",
         "-",
         {}},
        {"no_vault_set",
         [](RecordingHost& h) { h.table().vault_set = nullptr; },
         false,
         kIdentityDisabled,
         {warn(kNoStore)},
         {},
         "",
         "-",
         {}},
        {"no_vault_has",
         [](RecordingHost& h) { h.table().vault_has = nullptr; },
         false,
         kIdentityDisabled,
         {warn(kNoStore)},
         {},
         "",
         "-",
         {}},
        {"no_vault_free",
         [](RecordingHost& h) { h.table().vault_free = nullptr; },
         false,
         kIdentityDisabled,
         {warn(kNoStore)},
         {},
         "",
         "-",
         {}},
    };

    // The key the counting seed gives, worked out once from the seed itself.
    std::array<uint8_t, 32> counting_seed{};
    // The expected generated key is derived from the counting seed with the same ed25519 function,
    // so the generated row checks that the key pair follows from the stored seed rather than from
    // a fixed constant.
    ASSERT_TRUE(hex_decode(kCountingSeedHex, counting_seed.data(), 32));
    std::array<uint8_t, 32> counting_pk{};
    std::array<uint8_t, 64> counting_sk{};
    ed25519_key_pair_from_seed(counting_seed, counting_pk, counting_sk);

    // Each row gets a fresh host and identity, so vault entries, call records and logs never carry
    // over between rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        c.setup(host);
        // Counting from 0x10 makes the generated seed predictable, which is what lets
        // counting_write name its exact value.
        RandomSource source = c.rng_fails ? murmel_test::failing_source()
                                          : murmel_test::counting_source(murmel_test::CountingRandom::make(0x10));
        // The identity takes its random source at construction; only init reaches the vault.
        DeviceIdentity id(source);
        EXPECT_EQ(id.init(host.host()), c.result);
        EXPECT_EQ(host.logs, c.logs);
        EXPECT_EQ(host.writes, c.writes);
        EXPECT_EQ(host.calls, c.calls);
        // Together with the message, zero here means each value get handed out was given back, on
        // the failure paths as well.
        EXPECT_EQ(host.outstanding_values, 0) << "every vault value must be released";
        // The seed lives under "peer-security/device_seed", the vault and key named in
        // counting_write; "-" marks that no entry exists.
        auto it = host.entries.find("peer-security/device_seed");
        EXPECT_EQ(it == host.entries.end() ? std::string("-") : it->second, c.seed_after);
        // An empty public_key_hex means the identity must be unavailable, with every derived value
        // left empty.
        if (c.public_key_hex.empty()) {
            EXPECT_EQ(id.available, 0);
            // The key pair is derived only from a seed the vault holds.
            EXPECT_EQ(id.public_key, (std::array<uint8_t, 32>{}));
            EXPECT_EQ(id.short_fingerprint(), "");
            EXPECT_EQ(id.full_fingerprint(), "");
        } else {
            const std::string expected =
                c.public_key_hex == "(counting)" ? murmel_test::hex(counting_pk) : c.public_key_hex;
            EXPECT_EQ(id.available, 1);
            EXPECT_EQ(murmel_test::hex(id.public_key), expected);
            EXPECT_EQ(id.public_key_hex(), expected);
            // node_id is checked against the public derivation rather than a literal, so the test
            // follows how node ids are made from the key.
            EXPECT_EQ(id.node_id, node_id_from_public_key(id.public_key));
            EXPECT_EQ(id.short_fingerprint(), id.full_fingerprint().substr(0, 23));
            EXPECT_EQ(id.full_fingerprint().size(), 95u);
        }
    }
}

// With no host, or a host whose table is null, init returns disabled without logging, since
// logging itself goes through that table.
TEST(DeviceIdentity, NoHostOrNoTableLogsNothing) {
    DeviceIdentity id;
    EXPECT_EQ(id.init(nullptr), kIdentityDisabled);
    KelvaneHost bare{nullptr};
    EXPECT_EQ(id.init(&bare), kIdentityDisabled);
    EXPECT_EQ(id.available, 0);
}

// Null log_info and log_warn must not stop init: generation still succeeds, and an error from has
// still disables, with nothing logged.
TEST(DeviceIdentity, MissingLogEntriesAreTolerated) {
    RecordingHost host;
    host.table().log_info = nullptr;
    host.table().log_warn = nullptr;
    DeviceIdentity id;
    EXPECT_EQ(id.init(host.host()), kIdentityGenerated);
    // The same host, whose seed the first init stored; has failing now disables before get is
    // reached.
    host.has_result = -1;
    DeviceIdentity other;
    EXPECT_EQ(other.init(host.host()), kIdentityDisabled);
}

// Signing reads the seed from the vault on each call instead of keeping the secret key, which the
// swapped-seed check below relies on.
TEST(DeviceIdentity, HandshakeSignaturesFollowTheVault) {
    RecordingHost host;
    put_seed(host, kSeedHex);
    DeviceIdentity id;
    ASSERT_EQ(id.init(host.host()), kIdentityLoaded);

    std::array<uint8_t, 64> transcript{};
    transcript.fill(0x42);
    std::array<uint8_t, 64> sig_i{};
    std::array<uint8_t, 64> sig_r{};
    // Drops the calls init made, so the check below sees only what one signature does.
    host.calls.clear();
    ASSERT_TRUE(id.sign_handshake(host.host(), kRoleInitiator, transcript, sig_i));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"get", "free"})) << "signing reads the seed and writes nothing";
    ASSERT_TRUE(id.sign_handshake(host.host(), kRoleResponder, transcript, sig_r));
    EXPECT_TRUE(verify_auth_init(sig_i, id.public_key, transcript));
    EXPECT_TRUE(verify_auth_resp(sig_r, id.public_key, transcript));
    EXPECT_NE(sig_i, sig_r);
    // Any role text other than "resp" signs as initiator.
    std::array<uint8_t, 64> sig_other{};
    // "RESP" differs from the responder role only in case, so the role comparison is
    // case-sensitive.
    ASSERT_TRUE(id.sign_handshake(host.host(), "RESP", transcript, sig_other));
    EXPECT_EQ(sig_other, sig_i);
    EXPECT_EQ(host.outstanding_values, 0);
    // The one line is init's kLoaded; the three signatures add none.
    EXPECT_TRUE(host.logs.size() == 1) << "signing logs nothing";

    // A seed swapped under a running identity signs with the new key, which
    // the peers then reject against the announced public key.
    put_seed(host, std::string(64, '1'));
    std::array<uint8_t, 64> sig_new{};
    ASSERT_TRUE(id.sign_handshake(host.host(), kRoleInitiator, transcript, sig_new));
    EXPECT_FALSE(verify_auth_init(sig_new, id.public_key, transcript));
}

// Each spoil breaks one thing after a good init; sign_handshake must then return false, leave the
// caller's buffer as it was and free every value it fetched.
TEST(DeviceIdentity, FailedSignatureLeavesBufferUntouched) {
    struct Case {
        const char* name;
        std::function<void(RecordingHost&, DeviceIdentity&)> spoil;
    };
    // With no vault_free, signing must not fetch at all, since outstanding_values still has to be
    // zero afterwards.
    const Case cases[] = {
        {"unavailable", [](RecordingHost&, DeviceIdentity& id) { id.available = 0; }},
        {"seed_gone", [](RecordingHost& h, DeviceIdentity&) { h.entries.clear(); }},
        {"get_error", [](RecordingHost& h, DeviceIdentity&) { h.get_result = -1; }},
        {"seed_not_hex", [](RecordingHost& h, DeviceIdentity&) { put_seed(h, std::string(64, 'x')); }},
        {"no_vault_free", [](RecordingHost& h, DeviceIdentity&) { h.table().vault_free = nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        put_seed(host, kSeedHex);
        DeviceIdentity id;
        ASSERT_EQ(id.init(host.host()), kIdentityLoaded);
        c.spoil(host, id);
        std::array<uint8_t, 64> transcript{};
        std::array<uint8_t, 64> sig{};
        // 0x5A fills the buffer so that any partial write of a signature shows against untouched.
        sig.fill(0x5A);
        EXPECT_FALSE(id.sign_handshake(host.host(), kRoleResponder, transcript, sig));
        std::array<uint8_t, 64> untouched{};
        untouched.fill(0x5A);
        EXPECT_EQ(sig, untouched);
        EXPECT_EQ(host.outstanding_values, 0);
    }
    // A default identity given no host refuses as well.
    DeviceIdentity id;
    std::array<uint8_t, 64> transcript{};
    std::array<uint8_t, 64> sig{};
    EXPECT_FALSE(id.sign_handshake(nullptr, kRoleInitiator, transcript, sig));
}

// set_public_key fills the key and node id but leaves available at 0, so such an identity still
// cannot sign.
TEST(DeviceIdentity, SetPublicKeyFillsDerivedValuesOnly) {
    DeviceIdentity id;
    std::array<uint8_t, 32> pk{};
    ASSERT_TRUE(hex_decode(kPublicHex, pk.data(), 32));
    id.set_public_key(pk);
    EXPECT_EQ(id.available, 0);
    EXPECT_EQ(id.public_key, pk);
    EXPECT_EQ(id.node_id, node_id_from_public_key(pk));
    std::string read;
    RecordingHost host;
    // "abc" is no valid seed: read_seed returns the stored text as it is, without the hex check
    // init applies.
    put_seed(host, "abc");
    EXPECT_TRUE(id.read_seed(host.host(), &read));
    EXPECT_EQ(read, "abc");
    // A null output pointer is accepted and still reports true; outstanding_values then shows the
    // value was released anyway.
    EXPECT_TRUE(id.read_seed(host.host(), nullptr));
    EXPECT_EQ(host.outstanding_values, 0);
}

}  // namespace
