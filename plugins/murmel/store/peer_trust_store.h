#pragma once
// What this node knows about other nodes' identities: one row per identity key
// in a SQLite database of its own, with a trust state, permission bits, names
// and times. Host thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kelvane::plugin::murmel {

// Which fingerprint a row is keyed by.
enum class IdentityKind : int32_t {
    announced = 0,  // the short form heard in discovery (23 characters), unauthenticated
    verified = 1,   // the full form of the key a session's handshake verified (95 characters)
};

enum class TrustState : int32_t {
    unknown = 0,
    trusted = 1,
    blocked = 2,
    revoked = 3,
};

// PeerPermission bits.
inline constexpr int32_t kPermissionChat = 1;   // chat, acknowledgement and typing frames
inline constexpr int32_t kPermissionBlobs = 2;  // blob-transfer frames
inline constexpr int32_t kPermissionsAll = kPermissionChat | kPermissionBlobs;

inline constexpr size_t kShortFingerprintLength = 23;
inline constexpr size_t kFullFingerprintLength = 95;

struct PeerTrustRecord {
    int32_t identity_kind = 0;  // IdentityKind
    std::string identity_key;   // empty: no such row
    std::string public_key;     // hex
    std::string display_name;
    std::string local_alias;
    int32_t trust_state = 0;  // TrustState
    std::string verification;
    int32_t permissions = 0;  // PeerPermission bits
    int64_t created_ms = 0;
    int64_t last_seen_ms = 0;
    int64_t verified_ms = 0;
    std::string notes;
};

struct PeerIdentityKey {
    uint32_t identity_kind = 0;
    std::string identity_key;

    bool operator==(const PeerIdentityKey& other) const = default;
};

struct PeerIdentityKeyHash {
    size_t operator()(const PeerIdentityKey& key) const noexcept;
};

// The peers approved for this run; owned by the application.
using ApprovedPeers = std::unordered_set<PeerIdentityKey, PeerIdentityKeyHash>;

// "<application data>/kelvane/plugins/murmel/peer_security.db", or
// "peer_security.db" in the current folder when there is no such folder.
std::string trust_db_path();

class PeerTrustStore {
public:
    PeerTrustStore() = default;
    ~PeerTrustStore();
    PeerTrustStore(const PeerTrustStore&) = delete;
    PeerTrustStore& operator=(const PeerTrustStore&) = delete;

    // Opens (creating) the file and its table; true at once when already open.
    // The folder must exist. A failed table creation leaves the store open
    // and behaving as empty.
    [[nodiscard]] bool open(const std::string& path);
    bool is_open() const { return db_ != nullptr; }
    void close();

    // The row, or the default record (empty identity_key) when there is none.
    PeerTrustRecord get(int32_t identity_kind, const std::string& identity_key);
    bool exists(int32_t identity_kind, const std::string& identity_key);
    // True only when a row was changed.
    [[nodiscard]] bool touch(int32_t identity_kind, const std::string& identity_key, int64_t last_seen_ms);
    // Inserts, or replaces every column but the key and created_ms.
    [[nodiscard]] bool upsert(const PeerTrustRecord& record);

    // The user's decision about a peer. Sets the state of the row, making it
    // (with chat and attachment permissions) when missing and keeping every
    // other column. For a verified (full) fingerprint the row of its announced
    // (short) form, which the connection prefilter reads before any handshake,
    // is set the same way, so a blocked peer is no longer dialled. True when
    // every row was written.
    [[nodiscard]] bool set_trust_state(int32_t identity_kind, const std::string& identity_key, TrustState state);

    // Every row whose state is blocked or revoked (kind, key and state filled).
    std::vector<PeerTrustRecord> refused_rows();
    // Every row whose state is trusted (kind, key and state filled).
    std::vector<PeerTrustRecord> trusted_rows();
    // Counts the writes through this store (and its opening and closing), so
    // a reader can tell whether what it derived from the rows is still current.
    uint64_t revision() const { return revision_; }

private:
    // The kind, key and state of every row `select` (those three columns) gives.
    std::vector<PeerTrustRecord> rows_of(const char* select);
    [[nodiscard]] bool set_one_state(int32_t identity_kind, const std::string& identity_key, TrustState state);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_stmt_ = nullptr;
    sqlite3_stmt* get_stmt_ = nullptr;
    sqlite3_stmt* exists_stmt_ = nullptr;
    sqlite3_stmt* touch_stmt_ = nullptr;
    uint64_t revision_ = 0;
};

// The transport's check of every application frame a peer sends: may this
// identity send frames needing these permission bits?
class PermissionGate {
public:
    void set_store(PeerTrustStore* store) { store_ = store; }
    void set_approved_peers(const ApprovedPeers* approved) { approved_ = approved; }

    // Denies everything while no open store is attached. A blocked or revoked
    // row wins over approval; otherwise an approved key passes for any
    // non-zero bits, and a trusted row for bits it shares with its permissions.
    bool allowed(int32_t identity_kind, const std::string& identity_key, int32_t bits) const;
    bool is_approved(const PeerIdentityKey& key) const;

private:
    PeerTrustStore* store_ = nullptr;
    const ApprovedPeers* approved_ = nullptr;
};

}  // namespace kelvane::plugin::murmel
