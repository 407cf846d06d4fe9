#pragma once
// The three-message handshake of every session: auth_hello (initiator),
// auth_response (responder, signed), auth_complete (initiator, signed), then
// the channel keys. It owns the identity whose public values go into the
// handshake, the signer that makes its signatures, the random source of its
// nonces and ephemeral keys, the owner's refusals it asks (none of them
// owned), and the accepted sessions whose hello waits to be answered. It does not re-key an accepted session or resolve
// duplicates: see DuplicateResolver.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "murmel/protocol/handshake_signer.h"
#include "murmel/protocol/identity.h"
#include "murmel/protocol/random.h"
#include "murmel/transport/session/peer_refusals.h"
#include "murmel/transport/session/session_index.h"
#include "murmel/transport/session/session_sender.h"
#include "murmel/transport/session/session_shared.h"
#include "murmel/transport/session/session_table.h"
#include "murmel/transport/session/session_transitions.h"

namespace kelvane::plugin::murmel {

class SessionHandshake final : public SessionIndex {
public:
    SessionHandshake(const SessionShared& shared, SessionTable& table, SessionTransitions& transitions,
                     SessionSender& sender, RandomSource random);
    SessionHandshake(const SessionHandshake&) = delete;
    SessionHandshake& operator=(const SessionHandshake&) = delete;

    // Either may be null: no handshake then succeeds.
    void set_identity(const ChatIdentity* identity, const HandshakeSigner* signer) {
        identity_ = identity;
        signer_ = signer;
    }
    // Null: nobody is refused.
    void set_refusals(const PeerRefusals* refusals) { refusals_ = refusals; }

    // Initiator: its connect finished; the hello names `listen_port` for the
    // peer's own dials.
    void send_hello(Session& session, uint16_t listen_port);
    // Responder: a hello came; kept (a later one replaces it) until the
    // tick's hello step answers it.
    void hello_arrived(Session& session, const std::string& payload);
    void process_hellos();
    // Initiator: established (and reported) when the response holds.
    void on_auth_response(Session& session, const std::string& payload);
    // Responder: true when the channel is open; the session still has its
    // temporary key and is not reported yet.
    [[nodiscard]] bool on_auth_complete(Session& session, const std::string& payload);

    // Only an accepted session's hello waits, and it is answered before its
    // session is re-keyed; a hello of a session gone is skipped.
    void rekeyed(Session&) override {}
    void removed(Session&) override {}
    void cleared() override { hellos_.clear(); }

private:
    void on_auth_hello(Session& session, const std::string& payload);
    // Queues a handshake frame; one that cannot be queued ends the session
    // now rather than at the handshake deadline, and the handshake goes no
    // further (false).
    [[nodiscard]] bool queue_step(Session& session, uint8_t type, const std::string& payload);
    // The signed payload; none when the signing key could not be had.
    std::optional<std::string> signed_response(const Session& session) const;
    std::optional<std::string> signed_complete(const Session& session) const;
    // Derives the channel keys and makes the session established; false, with
    // the handshake failed (and reported), for an all-zero shared secret.
    [[nodiscard]] bool open_channel(Session& session, bool initiator, const char* zero_secret_reason);
    void fail(Session& session, const char* reason);
    // True (and the handshake failed) when the owner refuses the key of this fingerprint.
    bool refused(Session& session, const std::string& fingerprint);
    void report_auth_failed(const Session& session, const char* sentence) const;
    bool identity_ready() const { return identity_ != nullptr && identity_->available != 0; }
    [[nodiscard]] bool sign(std::string_view role, const Session& session, std::span<uint8_t, 64> signature) const;

    const SessionShared& shared_;
    SessionTable& table_;
    SessionTransitions& transitions_;
    SessionSender& sender_;
    RandomSource random_;
    const ChatIdentity* identity_ = nullptr;
    const HandshakeSigner* signer_ = nullptr;
    const PeerRefusals* refusals_ = nullptr;
    std::vector<SessionRef> hellos_;
};

}  // namespace kelvane::plugin::murmel
