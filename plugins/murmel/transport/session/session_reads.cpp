#include "murmel/transport/session/session_reads.h"

#include <optional>
#include <vector>

namespace kelvane::plugin::murmel {

void SessionReads::read_ready() {
    // Reads close sessions (and a resolution re-keys one), which changes the
    // poll set but never the list of ready sockets: each entry is looked up
    // again.
    const std::vector<SessionSockets::Ready>& ready = sockets_.poll();
    if (ready.empty()) return;
    std::vector<uint64_t> failed;
    for (const SessionSockets::Ready& socket : ready) {
        if (socket.connect) opener_.finish_connect(socket.ref, socket.events, failed);
    }
    for (uint64_t key : failed) closer_.close(key, "connect_failed");
    for (const SessionSockets::Ready& socket : ready) {
        if (socket.connect || table_.find_live(socket.ref) == nullptr) continue;
        if (reader_.receive_from(socket.ref, router_) == ReadStop::settle) settle_accepted(socket.ref);
    }
}

void SessionReads::settle_accepted(SessionRef accepted) {
    // Routing has returned, so draining a loser is a read of its own, never
    // one inside a route.
    for (const SessionRef& loser : resolver_.losers_of(accepted)) {
        if (resolver_.hand_over(loser)) static_cast<void>(reader_.drain(loser, router_));
        resolver_.let_go(loser);
    }
    // A settled session routes no handshake message, so its drain never
    // asks to be settled again.
    if (const std::optional<SessionRef> settled = resolver_.settle(accepted))
        static_cast<void>(reader_.drain(*settled, router_));
}

}  // namespace kelvane::plugin::murmel
