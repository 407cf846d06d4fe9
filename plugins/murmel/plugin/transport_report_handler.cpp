#include "murmel/plugin/transport_report_handler.h"

#include <algorithm>
#include <string>
#include <variant>

#include "murmel/app/message_view.h"
#include "plugin_support/overloaded.h"

namespace kelvane::plugin::murmel {
namespace {

// The peers connected in `now` that were not in `before`.
std::vector<uint64_t> newly_connected(const std::vector<PeerInfo>& before, const std::vector<PeerInfo>& now) {
    std::vector<uint64_t> connected;
    for (const PeerInfo& peer : now) {
        if (peer.link_state != kLinkConnected) continue;
        const bool was = std::any_of(before.begin(), before.end(), [&](const PeerInfo& p) {
            return p.node_id == peer.node_id && p.link_state == kLinkConnected;
        });
        if (!was) connected.push_back(peer.node_id);
    }
    return connected;
}

}  // namespace

TransportLog TransportReportHandler::log() {
    return [&log = shared_.log](const std::string& line) { log.info(line); };
}

void TransportReportHandler::handle(const std::vector<TransportReport>& reports) {
    // One handler per kind of report: a kind added to the list does not
    // compile until it is handled here.
    const Overloaded handler{
        [&](const MessageArrived& arrived) { on_message(arrived.message); },
        [&](const MessageDelivered& delivered) { to_.outgoing.on_delivered(delivered.message_id, delivered.peer); },
        [&](const MessagesNotSent& not_sent) { to_.outgoing.on_not_sent(not_sent.peer, not_sent.message_ids); },
        [&](const TransportNotice& notice) { shared_.log.info("transport: " + notice.text); },
        [&](const TransportEvent& event) { on_event(event); },
        [&](const PeersListed& listed) { on_peer_list(listed.peers); },
    };
    for (const TransportReport& report : reports) std::visit(handler, report);
    to_.outgoing.hand_back_to_acknowledging();
}

void TransportReportHandler::on_message(const ChatMessage& arrived) {
    ChatStore& store = stores_.chat();

    // A peer sends a message again when our acknowledgement did not reach it
    // (its connection closed, or either side restarted): it is shown once.
    if (store.has_message(arrived.id)) {
        shared_.log.info("message id=" + std::to_string(arrived.id) + " arrived again; already stored");
        return;
    }

    // A peer's message always lands in the conversation named after the peer,
    // whatever conversation id it claims.
    const uint64_t conversation_id = arrived.sender_node_id;
    ChatMessage message = arrived;
    message.conversation_id = conversation_id;
    to_.conversations.open_for_sender(message);
    const bool saved = store.insert_message(message);
    shared_.log.info("save_message id=" + std::to_string(message.id) + " conv=" + std::to_string(conversation_id) +
                     " ok=" + (saved ? "1" : "0"));
    to_.conversations.add_incoming(message);
}

void TransportReportHandler::on_event(const TransportEvent& event) {
    std::visit(Overloaded{
                   [&](const TypingStarted& started) { to_.typing.on_peer_started(started); },
                   [&](const TypingStopped& stopped) { to_.typing.on_peer_stopped(stopped); },
                   [&](const TransferProgress& progress) { to_.cards.on_transfer_progress(progress); },
                   [&](const TransferCompleted& completed) { to_.cards.on_transfer_completed(completed.blob_id); },
                   [&](const TransferFailed& failed) { to_.cards.on_transfer_failed(failed); },
                   [&](const UploadConfirmed& confirmed) {
                       // The file arrived, so did the message that carries it,
                       // whether or not its acknowledgement came.
                       if (const uint64_t message_id = to_.cards.on_upload_confirmed(confirmed))
                           to_.outgoing.on_delivered(message_id, confirmed.peer_node_id);
                   },
               },
               event);
}

void TransportReportHandler::on_peer_list(const std::vector<PeerInfo>& listed) {
    std::vector<PeerInfo> peers = listed;
    to_.trust.keep(peers);
    const std::vector<uint64_t> connected = newly_connected(model_.peers(), peers);
    to_.conversations.take_peers(std::move(peers));
    // A peer that connects may be owed more than the transport still keeps.
    for (uint64_t peer : connected) to_.outgoing.hand_back_more(peer);
}

}  // namespace kelvane::plugin::murmel
