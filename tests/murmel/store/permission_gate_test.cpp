// The permission gate's whole truth table: store open or closed, key approved
// or not, the row's trust state (or no row), its permission bits, and the bits
// a frame kind needs.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "murmel/store/peer_trust_store.h"
#include "tests/support/temp_dir.h"

namespace {

namespace murmel = kelvane::plugin::murmel;

constexpr int32_t kVerified = 1;
constexpr int kNoRow = -1;

// What the gate must answer. Blocked and revoked rows deny even an approved
// key; an approved key passes for chat or blob bits whatever else; a trusted
// row passes for the bits it grants; a closed store denies everything.
bool expected(bool open, bool approved, int state, int32_t permissions, int32_t bits) {
    if (!open) return false;
    if (state == 2 || state == 3) return false;
    if (approved) return (bits & 3) != 0;
    return state == 1 && (permissions & bits) != 0;
}

TEST(PermissionGate, TruthTable) {
    kelvane::test_support::TempDir dir("murmel-gate");
    murmel::PeerTrustStore store;
    ASSERT_TRUE(store.open(dir.file("trust.db")));
    murmel::ApprovedPeers approved;
    murmel::PermissionGate gate;
    gate.set_store(&store);
    gate.set_approved_peers(&approved);

    int cases = 0;
    for (bool open : {true, false}) {
        for (bool is_approved : {false, true}) {
            for (int state : {kNoRow, 0, 1, 2, 3}) {
                for (int32_t permissions : {0, 1, 2, 3}) {
                    if (state == kNoRow && permissions != 0) continue;
                    for (int32_t bits : {0, 1, 2}) {
                        // A key of its own per case, so the cases share one file.
                        const std::string key = "fp-" + std::to_string(cases++);
                        if (state != kNoRow) {
                            murmel::PeerTrustRecord row;
                            row.identity_kind = kVerified;
                            row.identity_key = key;
                            row.trust_state = state;
                            row.permissions = permissions;
                            ASSERT_TRUE(store.upsert(row));
                        }
                        approved.clear();
                        if (is_approved) approved.insert({kVerified, key});
                        if (!open) store.close();
                        SCOPED_TRACE(testing::Message() << "open=" << open << " approved=" << is_approved << " state="
                                                        << state << " perms=" << permissions << " bits=" << bits);
                        EXPECT_EQ(gate.allowed(kVerified, key, bits),
                                  expected(open, is_approved, state, permissions, bits));
                        if (!open) {
                            ASSERT_TRUE(store.open(dir.file("trust.db")));
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(cases, 2 * 2 * (1 + 4 * 4) * 3);
}

TEST(PermissionGate, DeniesWithoutAStoreAndChecksTheKindOfTheKey) {
    murmel::PermissionGate gate;
    EXPECT_FALSE(gate.allowed(kVerified, "fp", 1));
    kelvane::test_support::TempDir dir("murmel-gate");
    murmel::PeerTrustStore store;
    ASSERT_TRUE(store.open(dir.file("trust.db")));
    murmel::ApprovedPeers approved{{0, "fp"}};
    gate.set_store(&store);
    gate.set_approved_peers(&approved);
    // Approval of the announced (unauthenticated) fingerprint is not approval
    // of the verified one.
    EXPECT_FALSE(gate.allowed(kVerified, "fp", 1));
    EXPECT_TRUE(gate.is_approved({0, "fp"}));
    gate.set_approved_peers(nullptr);
    EXPECT_FALSE(gate.is_approved({0, "fp"}));
}

}  // namespace
