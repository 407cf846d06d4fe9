/*
 * Tells the person, in one warning notification, why messages to a conversation were not sent: its
 * peer is blocked, its connection takes no more now, or otherwise it is not connected, each with
 * what to do.
 */
#include "murmel/plugin/send_failure.h"

#include <string>

#include "murmel/plugin/chat_commands.h"

namespace kelvane::plugin::murmel {

void say_why_not_sent(const Notifier& notices, const ChatModel& model, uint64_t conversation_id, SendOutcome outcome,
                      size_t count) {
    const Conversation* c = nullptr;
    // The whole list is walked, so the last conversation with the id wins; an unknown id leaves
    // the name "the peer".
    for (const Conversation& each : model.conversations()) {
        if (each.id == conversation_id) c = &each;
    }
    const std::string name = c != nullptr ? c->title : std::string("the peer");
    // Messages that failed together are told once, with how many.
    const std::string head =
        count == 1 ? "Not sent: " : std::to_string(count) + " messages to " + name + " could not be sent: ";
    const std::string them = count == 1 ? "it" : "them";
    // A block is told first, whatever the outcome was.
    if (c != nullptr && model.is_blocked(c->remote_node_id)) {
        notices.tell(head + name + " is blocked. To undo the block, run \"" + kTrustCommandTitle + "\" (" +
                         kTrustCommandId + ")",
                     NoticeLevel::warn, 5);
    } else if (outcome == SendOutcome::refused) {
        notices.tell(head + "the connection to " + name + " takes no more now; send " + them + " again in a moment",
                     NoticeLevel::warn, 3);
    } else {
        notices.tell(head + name + " is not connected; send " + them + " again once " + name + " shows Connected",
                     NoticeLevel::warn, 3);
    }
}

}  // namespace kelvane::plugin::murmel
