/*
 * Hands each report straight to the matching callback from the last install, and makes no report
 * whose callback is empty. A notice is first built into a system chat message, and a send outcome
 * is first stamped Sent or Failed on the message it concerns.
 */
#include "murmel/transport/transport_reports.h"

#include <utility>

#include "murmel/protocol/clock.h"
#include "murmel/protocol/random.h"

namespace kelvane::plugin::murmel {
namespace {

ChatMessage make_system_message(const std::string& text) {
    ChatMessage message;
    message.id = random_id();
    message.conversation_id = 1;
    message.sender_node_id = 0;
    message.sender_name = "system";
    message.created_at_ms = now_ms();
    message.kind = kMessageSystem;
    message.parts.emplace_back(NoticePart{text});
    message.delivery_state = kDeliverySending;
    return message;
}

}  // namespace

void TransportReports::install(TransportCallbacks callbacks) {
    // Replaces every earlier callback; a report made before any install reaches nobody.
    callbacks_ = std::move(callbacks);
}

void TransportReports::log(const std::string& line) const {
    if (callbacks_.on_log) callbacks_.on_log(line);
}

void TransportReports::system_message(const std::string& text) const {
    if (callbacks_.on_message) callbacks_.on_message(make_system_message(text));
}

void TransportReports::message(ChatMessage message) const {
    if (callbacks_.on_message) callbacks_.on_message(std::move(message));
}

SendOutcome TransportReports::outcome(ChatMessage message, SendOutcome outcome) const {
    if (callbacks_.on_message) {
        // Only `sent` becomes Sent; `not_connected`, `too_large` and `refused` all become Failed.
        message.delivery_state = outcome == SendOutcome::sent ? kDeliverySent : kDeliveryFailed;
        callbacks_.on_message(std::move(message));
    }
    // Returned even without a callback, so a caller can return this call's result as its own.
    return outcome;
}

void TransportReports::event(const TransportEvent& event) const {
    if (callbacks_.on_event) callbacks_.on_event(event);
}

void TransportReports::peers(const std::vector<PeerInfo>& list) const {
    if (callbacks_.on_peers) callbacks_.on_peers(list);
}

}  // namespace kelvane::plugin::murmel
