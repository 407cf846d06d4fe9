// The trust store on a real SQLite file: rows survive a reopen, upserts keep
// the creation time, and the user's trust decisions reach both the verified
// and the announced row.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "murmel/store/peer_trust_store.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace murmel = kelvane::plugin::murmel;
using murmel::PeerTrustRecord;
using murmel::PeerTrustStore;
using murmel::TrustState;

// Identity kinds as the store keys them: 0 is the short announced fingerprint, 1 the full verified
// one; the same key under the two kinds names two different rows.
constexpr int32_t kAnnounced = 0;
constexpr int32_t kVerifiedIdentity = 1;

// A full fingerprint (95 characters) whose first 23 are the short form.
std::string full_fingerprint(char digit) {
    std::string text;
    for (int i = 0; i < 32; ++i) {
        // A colon goes before every group but the first, so 32 two-character groups and 31
        // separators make 95 characters, and the first 8 groups with their 7 colons make the
        // 23-character short form.
        if (i > 0) text.push_back(':');
        text.push_back(digit);
        // The second character counts 0 to 9 and wraps; for digit 'a' the short form is
        // "a0:a1:a2:a3:a4:a5:a6:a7", so fingerprints built from different digits differ in every
        // group.
        text.push_back(static_cast<char>('0' + i % 10));
    }
    return text;
}

// A verified-kind row with every column set, so a reopen or a second upsert can be checked column
// by column; only the key and the two times vary per call.
PeerTrustRecord record_for(const std::string& key, int64_t created, int64_t seen) {
    PeerTrustRecord r;
    r.identity_kind = kVerifiedIdentity;
    r.identity_key = key;
    r.public_key = "ab12";
    r.display_name = "alice";
    r.local_alias = "al";
    // Trust state 0 is none of the values the trust-decision tests read back: 1 trusted, 2
    // blocked, 3 revoked.
    r.trust_state = 0;
    r.verification = "none";
    r.permissions = 3;
    r.created_ms = created;
    r.last_seen_ms = seen;
    // Set to 7 here and to 8 in the second upsert, to show that this column is overwritten while
    // created_ms is not.
    r.verified_ms = 7;
    r.notes = "first";
    return r;
}

// Each test gets a fresh temporary folder and a store that is not yet open; the tests open it
// themselves at path.
class TrustStoreTest : public testing::Test {
protected:
    kelvane::test_support::TempDir dir{"murmel-trust"};
    std::string path = dir.file("peer_security.db");
    PeerTrustStore store;
};

TEST_F(TrustStoreTest, UpsertGetTouchAndReopen) {
    ASSERT_TRUE(store.open(path));
    EXPECT_TRUE(store.is_open());
    const std::string key = full_fingerprint('a');
    // Before any upsert, lookups fail softly: exists is false, get returns a record whose empty
    // identity_key marks "not found", and touch returns false because there is no row to update.
    EXPECT_FALSE(store.exists(kVerifiedIdentity, key));
    EXPECT_TRUE(store.get(kVerifiedIdentity, key).identity_key.empty());
    EXPECT_FALSE(store.touch(kVerifiedIdentity, key, 5));

    ASSERT_TRUE(store.upsert(record_for(key, 100, 200)));
    EXPECT_TRUE(store.exists(kVerifiedIdentity, key));
    EXPECT_FALSE(store.exists(kAnnounced, key));  // the kind is part of the key

    // A second upsert replaces everything but the key and the creation time.
    PeerTrustRecord changed = record_for(key, 999, 300);
    changed.display_name = "alice2";
    changed.notes = "second";
    changed.trust_state = 1;
    changed.verified_ms = 8;
    ASSERT_TRUE(store.upsert(changed));
    // changed carries created 999, yet 100 comes back, so the first creation time survives every
    // later upsert.
    PeerTrustRecord got = store.get(kVerifiedIdentity, key);
    EXPECT_EQ(got.created_ms, 100);
    EXPECT_EQ(got.last_seen_ms, 300);
    EXPECT_EQ(got.verified_ms, 8);
    EXPECT_EQ(got.display_name, "alice2");
    EXPECT_EQ(got.notes, "second");
    EXPECT_EQ(got.trust_state, 1);

    // The new last_seen_ms is checked only after the reopen below, which proves that touch reaches
    // the file.
    EXPECT_TRUE(store.touch(kVerifiedIdentity, key, 4242));
    // A second open of an open store changes nothing.
    EXPECT_TRUE(store.open(dir.file("other.db")));
    // Closing twice must do no harm, and a closed store answers exists with false.
    store.close();
    store.close();
    EXPECT_FALSE(store.is_open());
    EXPECT_FALSE(store.exists(kVerifiedIdentity, key));

    // A fresh store on the first path finds the touched row, so the second open above did not move
    // the first store to other.db.
    PeerTrustStore again;
    ASSERT_TRUE(again.open(path));
    got = again.get(kVerifiedIdentity, key);
    EXPECT_EQ(got.last_seen_ms, 4242);
    EXPECT_EQ(got.public_key, "ab12");
    EXPECT_EQ(got.local_alias, "al");
    EXPECT_EQ(got.verification, "none");
    EXPECT_EQ(got.permissions, 3);
}

TEST_F(TrustStoreTest, TextsAreBoundAsDataNotSql) {
    ASSERT_TRUE(store.open(path));
    // The key and the display name contain quotes; spliced into SQL they would widen the WHERE
    // clause or drop the table, but bound as data they come back unchanged.
    const std::string key = "x' OR '1'='1";
    PeerTrustRecord r = record_for(key, 1, 1);
    r.display_name = "'); DROP TABLE peer_trust; --";
    ASSERT_TRUE(store.upsert(r));
    EXPECT_EQ(store.get(kVerifiedIdentity, key).display_name, r.display_name);
    // An unrelated key is still absent, so the table still exists and the quoted key matched only
    // itself.
    EXPECT_FALSE(store.exists(kVerifiedIdentity, "anything"));
}

TEST_F(TrustStoreTest, TheFileUsesWalAndTheTableHasItsColumns) {
    ASSERT_TRUE(store.open(path));
    store.close();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    // SQLite stores WAL mode in the file itself, so a new raw connection reporting "wal" proves
    // the store set it.
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "wal");
    sqlite3_finalize(s);
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('peer_trust') ORDER BY cid", -1, &s, nullptr),
              SQLITE_OK);
    std::string columns;
    while (sqlite3_step(s) == SQLITE_ROW)
        columns += std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) + ",";
    sqlite3_finalize(s);
    sqlite3_close(db);
    EXPECT_EQ(columns,
              "identity_kind,identity_key,public_key,display_name,local_alias,trust_state,verification,permissions,"
              "created_ms,last_seen_ms,verified_ms,notes,");
}

TEST_F(TrustStoreTest, OpeningInAMissingFolderFails) {
    // The store does not create a missing parent folder: open fails, the store stays closed, and a
    // trust decision on it returns false.
    EXPECT_FALSE(store.open(dir.file("missing/peer_security.db")));
    EXPECT_FALSE(store.is_open());
    EXPECT_FALSE(store.set_trust_state(kVerifiedIdentity, full_fingerprint('a'), TrustState::blocked));
}

TEST_F(TrustStoreTest, TrustDecisionWritesTheVerifiedAndTheAnnouncedRow) {
    ASSERT_TRUE(store.open(path));
    const std::string key = full_fingerprint('b');
    const std::string short_key = key.substr(0, 23);

    // An existing row keeps its names and permissions.
    PeerTrustRecord r = record_for(key, 10, 20);
    // Permissions 1 set this row apart from the announced row, which the decision creates with its
    // own value of 3.
    r.permissions = 1;
    ASSERT_TRUE(store.upsert(r));
    ASSERT_TRUE(store.set_trust_state(kVerifiedIdentity, key, TrustState::blocked));
    PeerTrustRecord verified = store.get(kVerifiedIdentity, key);
    EXPECT_EQ(verified.trust_state, 2);
    EXPECT_EQ(verified.permissions, 1);
    EXPECT_EQ(verified.display_name, "alice");
    EXPECT_EQ(verified.created_ms, 10);
    // The row the connection prefilter reads before any handshake.
    PeerTrustRecord announced = store.get(kAnnounced, short_key);
    EXPECT_EQ(announced.identity_key, short_key);
    EXPECT_EQ(announced.trust_state, 2);
    EXPECT_EQ(announced.permissions, 3);
    EXPECT_GT(announced.created_ms, 0);

    // Trusting again lifts the block on both rows.
    ASSERT_TRUE(store.set_trust_state(kVerifiedIdentity, key, TrustState::trusted));
    EXPECT_EQ(store.get(kVerifiedIdentity, key).trust_state, 1);
    EXPECT_EQ(store.get(kAnnounced, short_key).trust_state, 1);

    // A key of the announced kind has only its own row.
    const std::string other = full_fingerprint('c').substr(0, 23);
    // A decision on an announced-kind key writes no second row, and an empty verified key is
    // refused.
    ASSERT_TRUE(store.set_trust_state(kAnnounced, other, TrustState::revoked));
    EXPECT_EQ(store.get(kAnnounced, other).trust_state, 3);
    EXPECT_FALSE(store.set_trust_state(kVerifiedIdentity, "", TrustState::trusted));
}

TEST_F(TrustStoreTest, RefusedRowsAreListedAndEveryWriteIsCounted) {
    ASSERT_TRUE(store.open(path));
    // The baseline is read after open, so only the three trust decisions below must raise the
    // counter.
    const uint64_t opened = store.revision();
    const std::string blocked = full_fingerprint('b');
    const std::string revoked = full_fingerprint('r');
    ASSERT_TRUE(store.set_trust_state(kVerifiedIdentity, blocked, TrustState::blocked));
    ASSERT_TRUE(store.set_trust_state(kVerifiedIdentity, revoked, TrustState::revoked));
    ASSERT_TRUE(store.set_trust_state(kVerifiedIdentity, full_fingerprint('t'), TrustState::trusted));
    EXPECT_GT(store.revision(), opened);
    std::vector<std::string> listed;
    // refused_rows returns the blocked and revoked rows of both kinds and leaves out the trusted
    // one; its order is not fixed, hence the sort.
    for (const PeerTrustRecord& row : store.refused_rows())
        listed.push_back(std::to_string(row.identity_kind) + " " + row.identity_key + " " +
                         std::to_string(row.trust_state));
    std::sort(listed.begin(), listed.end());
    // Each decision on a verified key also wrote the announced short row, so two refusals list
    // four rows, for example "0 <first 23 chars> 2" beside "1 <full key> 2".
    EXPECT_EQ(listed,
              (std::vector<std::string>{"0 " + blocked.substr(0, 23) + " 2", "0 " + revoked.substr(0, 23) + " 3",
                                        "1 " + blocked + " 2", "1 " + revoked + " 3"}));
    // Reading counts nothing, closing does; a failed write counts nothing.
    const uint64_t written = store.revision();
    store.get(kVerifiedIdentity, blocked);
    store.refused_rows();
    EXPECT_EQ(store.revision(), written);
    store.close();
    // A closed store lists nothing, and closing moves the counter even though no row changed.
    EXPECT_TRUE(store.refused_rows().empty());
    const uint64_t closed = store.revision();
    EXPECT_NE(closed, written);
    // An upsert on the closed store fails and leaves the counter where closing put it.
    EXPECT_FALSE(store.upsert(record_for(blocked, 1, 1)));
    EXPECT_EQ(store.revision(), closed);
}

TEST(PeerIdentityKeyHash, FollowsTheFnvRule) {
    // FNV-1a of the kind's four little-endian bytes, xor twice the hash of the key.
    auto fnv = [](const std::string& bytes) {
        // These are the standard 64-bit FNV-1a offset basis and prime: xor in each byte, then
        // multiply, with unsigned wraparound.
        uint64_t h = 0xcbf29ce484222325ULL;
        for (char c : bytes) {
            h ^= static_cast<uint8_t>(c);
            h *= 0x100000001b3ULL;
        }
        return h;
    };
    const murmel::PeerIdentityKey key{1, "ab:cd"};
    // Kind 1 hashes as the four bytes 01 00 00 00; the key's hash is doubled with wraparound
    // before the xor.
    const uint64_t expected = fnv(std::string("\x01\x00\x00\x00", 4)) ^ (fnv("ab:cd") * 2);
    EXPECT_EQ(murmel::PeerIdentityKeyHash{}(key), static_cast<size_t>(expected));
    // Equality compares both fields, so the same key text under kind 0 is a different key.
    EXPECT_EQ(key, (murmel::PeerIdentityKey{1, "ab:cd"}));
    EXPECT_FALSE(key == (murmel::PeerIdentityKey{0, "ab:cd"}));
}

TEST(TrustDbPath, LivesUnderTheApplicationDataFolder) {
    // Which data folder counts: APPDATA, else XDG_DATA_HOME, else the home's
    // .local/share; only with none of them the bare name in the current folder.
    struct Case {
        const char* what;
        const char* appdata;
        const char* xdg_data_home;
        const char* home;
        std::string expected;
    };
    const std::string tail = "/kelvane/plugins/murmel/peer_security.db";
    const Case cases[] = {
        {"APPDATA first", "/srv/alice/appdata", "/srv/alice/xdg", "/srv/alice", "/srv/alice/appdata" + tail},
        {"APPDATA with a slash", "/srv/alice/appdata/", nullptr, nullptr, "/srv/alice/appdata" + tail},
        {"XDG_DATA_HOME next", nullptr, "/srv/bob/xdg", "/srv/bob", "/srv/bob/xdg" + tail},
        {"an empty APPDATA counts as none", "", "/srv/bob/xdg", nullptr, "/srv/bob/xdg" + tail},
        {"the home's data folder last", nullptr, nullptr, "/srv/cy", "/srv/cy/.local/share" + tail},
        {"no data folder", nullptr, nullptr, nullptr, "peer_security.db"},
    };
    // The three variables are set per case, a null standing for an absent one, and are restored
    // when each iteration ends, so no case leaks into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const kelvane::test_support::ScopedEnv appdata("APPDATA", c.appdata);
        const kelvane::test_support::ScopedEnv xdg("XDG_DATA_HOME", c.xdg_data_home);
        const kelvane::test_support::ScopedEnv home("HOME", c.home);
        EXPECT_EQ(murmel::trust_db_path(), c.expected);
    }
}

}  // namespace
