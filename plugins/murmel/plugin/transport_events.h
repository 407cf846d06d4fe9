#pragma once
// The application's side of the transport's reports: a peer's message
// (stored once, in the conversation named after its sender), this node's
// delivery reports, typing and transfer events, and the peer list (trust
// upkeep, conversation rows, and the backlog owed to a peer that connects),
// each handed to the part that owns what it changes. Makes the callbacks the
// transport reports through. No state of its own; reads the model only.

#include <vector>

#include "murmel/app/chat_model.h"
#include "murmel/plugin/chat_shared.h"
#include "murmel/plugin/chat_stores.h"
#include "murmel/plugin/conversations.h"
#include "murmel/plugin/message_cards.h"
#include "murmel/plugin/outgoing_messages.h"
#include "murmel/plugin/trust_keeper.h"
#include "murmel/plugin/typing_notices.h"
#include "murmel/protocol/chat_records.h"

namespace kelvane::plugin::murmel {

// The parts the transport's reports go to.
struct ReportTargets {
    Conversations& conversations;
    OutgoingMessages& outgoing;
    MessageCards& cards;
    TrustKeeper& trust;
    TypingNotices& typing;
};

class TransportEvents {
public:
    TransportEvents(ChatShared& shared, const ChatModel& model, ChatStores& stores, ReportTargets targets)
        : shared_(shared), model_(model), stores_(stores), to_(targets) {}
    TransportEvents(const TransportEvents&) = delete;
    TransportEvents& operator=(const TransportEvents&) = delete;

    // The four callbacks, each to this object (the log line to the log).
    TransportCallbacks callbacks();

    void on_message(ChatMessage message);
    void on_event(const TransportEvent& event);
    void on_peer_list(std::vector<PeerInfo> peers);

private:
    ChatShared& shared_;
    const ChatModel& model_;
    ChatStores& stores_;
    ReportTargets to_;
};

}  // namespace kelvane::plugin::murmel
