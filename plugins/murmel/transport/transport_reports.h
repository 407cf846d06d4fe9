#pragma once
// How the transport's parts report to the application: log lines, system
// notices, received messages and delivery reports, events and the peer list.
// Owns the application's callbacks that the last start installed; a report
// whose callback is empty is not made.

#include <string>
#include <vector>

#include "murmel/protocol/chat_records.h"
#include "murmel/transport/transport_types.h"

namespace kelvane::plugin::murmel {

class TransportReports {
public:
    void install(TransportCallbacks callbacks);

    void log(const std::string& line) const;
    // A notice of this node's own, in the first conversation.
    void system_message(const std::string& text) const;
    // A message received, or a delivery report.
    void message(ChatMessage message) const;
    // What became of a message handed to the transport: Sent, or Failed for
    // every other outcome; `outcome` is handed back.
    SendOutcome outcome(ChatMessage message, SendOutcome outcome) const;
    void event(const TransportEvent& event) const;
    // The peer list is worked out only when somebody takes it.
    bool wants_peers() const { return static_cast<bool>(callbacks_.on_peers); }
    void peers(const std::vector<PeerInfo>& list) const;

private:
    TransportCallbacks callbacks_;
};

}  // namespace kelvane::plugin::murmel
