#pragma once
// The application's side of the transport's reports, taken in the order the
// transport made them: a peer's message (stored once, in the conversation
// named after its sender), this node's delivery changes, typing and transfer
// events, and the peer list (trust upkeep, conversation rows, and the backlog
// owed to a peer that connects), each handed to the part that owns what it
// changes. What those parts send is queued by the transport and goes out in
// its next tick. No state of its own; reads the model only.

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
#include "murmel/transport/transport_report.h"

namespace kelvane::plugin::murmel {

// The parts the transport's reports go to.
struct ReportTargets {
    Conversations& conversations;
    OutgoingMessages& outgoing;
    MessageCards& cards;
    TrustKeeper& trust;
    TypingNotices& typing;
};

class TransportReportHandler {
public:
    TransportReportHandler(ChatShared& shared, const ChatModel& model, ChatStores& stores, ReportTargets targets)
        : shared_(shared), model_(model), stores_(stores), to_(targets) {}
    TransportReportHandler(const TransportReportHandler&) = delete;
    TransportReportHandler& operator=(const TransportReportHandler&) = delete;

    // Where the transport's log lines go: the plug-in's log.
    TransportLog log();
    // Each report in turn.
    void handle(const std::vector<TransportReport>& reports);

private:
    void on_message(const ChatMessage& message);
    void on_event(const TransportEvent& event);
    void on_peer_list(const std::vector<PeerInfo>& peers);

    ChatShared& shared_;
    const ChatModel& model_;
    ChatStores& stores_;
    ReportTargets to_;
};

}  // namespace kelvane::plugin::murmel
