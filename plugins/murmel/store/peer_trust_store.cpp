/*
 * Keeps peer trust rows in their own SQLite file, with per-key statements cached on the store, and
 * decides from those rows whether a peer's frame may pass. Every write goes through upsert, which
 * bumps the revision. set_trust_state reads a row with get, fills in defaults when the row is
 * missing, and writes it back. When the key is a verified full fingerprint, it also writes the row
 * for its announced short prefix. PermissionGate reads the same store for each check and looks at
 * the run's approved set only after a block or revocation has been ruled out. The list queries
 * prepare a fresh statement on each call, while the cached statements are finalized by close().
 */
#include "murmel/store/peer_trust_store.h"

#include "murmel/protocol/clock.h"
#include "murmel/store/sqlite_util.h"
#include "platform/app_paths.h"

namespace kelvane::plugin::murmel {
namespace {

// The key is the pair (kind, fingerprint), so the same characters under the announced and verified
// kinds make two separate rows.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS peer_trust ("
    "identity_kind INTEGER NOT NULL DEFAULT 0, "
    "identity_key TEXT NOT NULL DEFAULT '', "
    "public_key TEXT NOT NULL DEFAULT '', "
    "display_name TEXT NOT NULL DEFAULT '', "
    "local_alias TEXT NOT NULL DEFAULT '', "
    "trust_state INTEGER NOT NULL DEFAULT 0, "
    "verification TEXT NOT NULL DEFAULT '', "
    "permissions INTEGER NOT NULL DEFAULT 0, "
    "created_ms INTEGER NOT NULL DEFAULT 0, "
    "last_seen_ms INTEGER NOT NULL DEFAULT 0, "
    "verified_ms INTEGER NOT NULL DEFAULT 0, "
    "notes TEXT NOT NULL DEFAULT '', "
    "PRIMARY KEY (identity_kind, identity_key))";

// created_ms is not in the update list, so a row keeps its first creation time through every later
// upsert; the two key columns decide the conflict.
constexpr const char* kUpsert =
    "INSERT INTO peer_trust (identity_kind, identity_key, public_key, display_name, local_alias, trust_state, "
    "verification, permissions, created_ms, last_seen_ms, verified_ms, notes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
    "?8, ?9, ?10, ?11, ?12) ON CONFLICT(identity_kind, identity_key) DO UPDATE SET   "
    "public_key=excluded.public_key,   display_name=excluded.display_name,   local_alias=excluded.local_alias,   "
    "trust_state=excluded.trust_state,   verification=excluded.verification,   permissions=excluded.permissions,   "
    "last_seen_ms=excluded.last_seen_ms,   verified_ms=excluded.verified_ms,   notes=excluded.notes";

constexpr const char* kGet =
    "SELECT identity_kind, identity_key, public_key, display_name, local_alias, trust_state, verification, "
    "permissions, created_ms, last_seen_ms, verified_ms, notes FROM peer_trust WHERE identity_kind = ?1 AND "
    "identity_key = ?2";

// Selects a constant, so only whether the row exists is tested.
constexpr const char* kExists = "SELECT 1 FROM peer_trust WHERE identity_kind = ?1 AND identity_key = ?2";

// 2 and 3 are TrustState blocked and revoked; the trusted query below selects 1.
constexpr const char* kRefused =
    "SELECT identity_kind, identity_key, trust_state FROM peer_trust WHERE trust_state IN (2, 3)";

constexpr const char* kTrusted =
    "SELECT identity_kind, identity_key, trust_state FROM peer_trust WHERE trust_state = 1";

// The time is ?3 so that bind_key can fill ?1 and ?2 exactly as in the other keyed statements.
constexpr const char* kTouch = "UPDATE peer_trust SET last_seen_ms = ?3 WHERE identity_kind = ?1 AND identity_key = ?2";

// 64-bit FNV-1a over raw bytes: each byte is XORed into the hash, which is then multiplied by the
// FNV prime, wrapping modulo 2^64.
uint64_t fnv1a(const void* data, size_t size) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// Every keyed statement takes the kind as ?1 and the fingerprint as ?2; false as soon as either
// bind fails.
bool bind_key(sqlite3_stmt* statement, int32_t kind, const std::string& key) {
    return sqlite3_bind_int(statement, 1, kind) == SQLITE_OK && bind_text(statement, 2, key);
}

}  // namespace

size_t PeerIdentityKeyHash::operator()(const PeerIdentityKey& key) const noexcept {
    // The kind is split lowest byte first, so the hash does not depend on the host's byte order;
    // kind 1 hashes the bytes 1, 0, 0, 0.
    const uint8_t kind[4] = {static_cast<uint8_t>(key.identity_kind), static_cast<uint8_t>(key.identity_kind >> 8),
                             static_cast<uint8_t>(key.identity_kind >> 16),
                             static_cast<uint8_t>(key.identity_kind >> 24)};
    // The key's hash is doubled before the XOR, so two equal halves do not cancel to zero.
    return static_cast<size_t>(fnv1a(kind, sizeof kind) ^
                               (fnv1a(key.identity_key.data(), key.identity_key.size()) * 2));
}

std::string trust_db_path() {
    const std::string base = platform::app_data_dir();
    // Without an application data folder the path is relative and resolves against the current
    // folder when opened.
    if (base.empty()) return "peer_security.db";
    return platform::join_path(base, "kelvane/plugins/murmel/peer_security.db");
}

PeerTrustStore::~PeerTrustStore() {
    close();
}

bool PeerTrustStore::open(const std::string& path) {
    // A second open does nothing and leaves the revision as it is.
    if (db_ != nullptr) return true;
    // Bumped before the attempt, so readers treat their derived view as stale even when opening
    // fails.
    ++revision_;
    db_ = open_database(path);
    if (db_ == nullptr) return false;
    return sqlite3_exec(db_, kCreateTable, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void PeerTrustStore::close() {
    if (db_ == nullptr) return;
    // Cached statements are finalized before sqlite3_close, which refuses to close a connection
    // that still has unfinalized statements.
    finalize_statement(upsert_stmt_);
    finalize_statement(get_stmt_);
    finalize_statement(exists_stmt_);
    finalize_statement(touch_stmt_);
    sqlite3_close(db_);
    db_ = nullptr;
    // Closing also moves the revision, so anything derived from the rows is seen as stale.
    ++revision_;
}

PeerTrustRecord PeerTrustStore::get(int32_t identity_kind, const std::string& identity_key) {
    PeerTrustRecord record;
    sqlite3_stmt* s = cached_statement(db_, get_stmt_, kGet);
    if (s == nullptr) return record;
    StatementReset reset(s);
    // With no row, the default record is returned; its empty identity_key is how callers tell
    // absence. The reset runs on every return.
    if (!bind_key(s, identity_kind, identity_key) || sqlite3_step(s) != SQLITE_ROW) return record;
    record.identity_kind = sqlite3_column_int(s, 0);
    record.identity_key = column_text(s, 1);
    record.public_key = column_text(s, 2);
    record.display_name = column_text(s, 3);
    record.local_alias = column_text(s, 4);
    record.trust_state = sqlite3_column_int(s, 5);
    record.verification = column_text(s, 6);
    record.permissions = sqlite3_column_int(s, 7);
    record.created_ms = sqlite3_column_int64(s, 8);
    record.last_seen_ms = sqlite3_column_int64(s, 9);
    record.verified_ms = sqlite3_column_int64(s, 10);
    record.notes = column_text(s, 11);
    return record;
}

bool PeerTrustStore::exists(int32_t identity_kind, const std::string& identity_key) {
    sqlite3_stmt* s = cached_statement(db_, exists_stmt_, kExists);
    if (s == nullptr) return false;
    StatementReset reset(s);
    return bind_key(s, identity_kind, identity_key) && sqlite3_step(s) == SQLITE_ROW;
}

bool PeerTrustStore::touch(int32_t identity_kind, const std::string& identity_key, int64_t last_seen_ms) {
    sqlite3_stmt* s = cached_statement(db_, touch_stmt_, kTouch);
    if (s == nullptr) return false;
    StatementReset reset(s);
    if (!bind_key(s, identity_kind, identity_key) || sqlite3_bind_int64(s, 3, last_seen_ms) != SQLITE_OK) return false;
    // sqlite3_changes is 0 when no row has this key, so touching an unknown peer returns false and
    // inserts nothing.
    return sqlite3_step(s) == SQLITE_DONE && sqlite3_changes(db_) > 0;
}

bool PeerTrustStore::upsert(const PeerTrustRecord& r) {
    sqlite3_stmt* s = cached_statement(db_, upsert_stmt_, kUpsert);
    if (s == nullptr) return false;
    StatementReset reset(s);
    const bool bound = bind_key(s, r.identity_kind, r.identity_key) && bind_text(s, 3, r.public_key) &&
                       bind_text(s, 4, r.display_name) && bind_text(s, 5, r.local_alias) &&
                       sqlite3_bind_int(s, 6, r.trust_state) == SQLITE_OK && bind_text(s, 7, r.verification) &&
                       sqlite3_bind_int(s, 8, r.permissions) == SQLITE_OK &&
                       sqlite3_bind_int64(s, 9, r.created_ms) == SQLITE_OK &&
                       sqlite3_bind_int64(s, 10, r.last_seen_ms) == SQLITE_OK &&
                       sqlite3_bind_int64(s, 11, r.verified_ms) == SQLITE_OK && bind_text(s, 12, r.notes);
    // The revision moves on every completed write, even one that rewrote identical values.
    const bool written = bound && sqlite3_step(s) == SQLITE_DONE;
    if (written) ++revision_;
    return written;
}

std::vector<PeerTrustRecord> PeerTrustStore::refused_rows() {
    return rows_of(kRefused);
}

std::vector<PeerTrustRecord> PeerTrustStore::trusted_rows() {
    return rows_of(kTrusted);
}

std::vector<PeerTrustRecord> PeerTrustStore::rows_of(const char* select) {
    std::vector<PeerTrustRecord> rows;
    if (db_ == nullptr) return rows;
    sqlite3_stmt* s = nullptr;
    // Prepared afresh on each call and finalized before returning, so the list queries keep no
    // statement between calls.
    if (sqlite3_prepare_v2(db_, select, -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return rows;
    }
    // Stepping stops at the first result that is not a row, whether done or an error, and returns
    // what was read so far.
    while (sqlite3_step(s) == SQLITE_ROW) {
        PeerTrustRecord row;
        row.identity_kind = sqlite3_column_int(s, 0);
        row.identity_key = column_text(s, 1);
        row.trust_state = sqlite3_column_int(s, 2);
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(s);
    return rows;
}

bool PeerTrustStore::set_one_state(int32_t identity_kind, const std::string& identity_key, TrustState state) {
    PeerTrustRecord record = get(identity_kind, identity_key);
    // An empty key back from get means there is no row. The new row gets both permission bits and
    // both times set to now, with names and notes empty. An existing row keeps every column except
    // the state.
    if (record.identity_key.empty()) {
        const int64_t now = now_ms();
        record.identity_kind = identity_kind;
        record.identity_key = identity_key;
        record.permissions = kPermissionsAll;
        record.created_ms = now;
        record.last_seen_ms = now;
    }
    record.trust_state = static_cast<int32_t>(state);
    return upsert(record);
}

bool PeerTrustStore::set_trust_state(int32_t identity_kind, const std::string& identity_key, TrustState state) {
    if (db_ == nullptr || identity_key.empty()) return false;
    bool ok = set_one_state(identity_kind, identity_key, state);
    // The short form is the first characters of the full one; discovery
    // announces only the short form, and the prefilter must see the decision
    // before a connection is ever made.
    if (identity_kind == static_cast<int32_t>(IdentityKind::verified) &&
        identity_key.size() == kFullFingerprintLength) {
        // Example: blocking a verified 95-character fingerprint also writes the announced row
        // keyed by its first 23 characters. The call sits left of && so it runs even when the
        // first write failed; ok stays true only if both writes succeeded.
        ok = set_one_state(static_cast<int32_t>(IdentityKind::announced),
                           identity_key.substr(0, kShortFingerprintLength), state) &&
             ok;
    }
    return ok;
}

bool PermissionGate::is_approved(const PeerIdentityKey& key) const {
    return approved_ != nullptr && approved_->count(key) != 0;
}

bool PermissionGate::allowed(int32_t identity_kind, const std::string& identity_key, int32_t bits) const {
    // Without an open store nothing passes, not even an approved peer.
    if (store_ == nullptr || !store_->is_open()) return false;
    const PeerTrustRecord record = store_->get(identity_kind, identity_key);
    const bool found = !record.identity_key.empty();
    // The user's block or revocation stands over an approval made for the run.
    if (found && (record.trust_state == static_cast<int32_t>(TrustState::blocked) ||
                  record.trust_state == static_cast<int32_t>(TrustState::revoked))) {
        return false;
    }
    // Approval ignores stored permissions. A request naming bit 1 or 2 passes, while bits of 0, or
    // bits outside both, such as 4, are denied.
    if (is_approved({static_cast<uint32_t>(identity_kind), identity_key})) return (bits & kPermissionsAll) != 0;
    // A trusted row passes only for bits it holds: permissions 1 (chat) against bits 2 (blobs)
    // gives 0 and is denied. Rows in the unknown state never pass.
    return found && record.trust_state == static_cast<int32_t>(TrustState::trusted) && (record.permissions & bits) != 0;
}

}  // namespace kelvane::plugin::murmel
