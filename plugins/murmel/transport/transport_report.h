#pragma once
// What the transport tells the application, as data: one ordered list that
// `LanTransport::tick` hands over once its work is done. The application
// handles each report in turn; what it sends while doing so is queued and
// goes out in the next tick's write phase, so nothing it does can reach back
// into a read under way.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "murmel/protocol/chat_records.h"

namespace kelvane::plugin::murmel {

// A peer's chat message, delivered once (its sender and name as the peer's
// handshake proved them).
struct MessageArrived {
    ChatMessage message;
};

// The peer acknowledged this node's message of this id (also one this run
// no longer keeps): the application takes it only for its own message to
// that peer.
struct MessageDelivered {
    uint64_t message_id = 0;
    uint64_t peer = 0;
};

// The peer was coming back and did not: the messages written to it meanwhile,
// which never went, are Failed, oldest first, all of one peer together.
struct MessagesNotSent {
    uint64_t peer = 0;
    std::vector<uint64_t> message_ids;
};

// A notice of the transport's own ("Connected to bob.", "Lost connection to
// bob.", what start-up could not open), for the log.
struct TransportNotice {
    std::string text;
};

// The peer list as it stands at the end of a tick.
struct PeersListed {
    std::vector<PeerInfo> peers;
};

// Where the transport's log lines go, each as it is made: a line only
// records what happened, changes nothing and calls nothing back, and in the
// log it stands where it happened, among the application's own lines.
using TransportLog = std::function<void(const std::string& line)>;

using TransportReport =
    std::variant<MessageArrived, MessageDelivered, MessagesNotSent, TransportNotice, TransportEvent, PeersListed>;

}  // namespace kelvane::plugin::murmel
