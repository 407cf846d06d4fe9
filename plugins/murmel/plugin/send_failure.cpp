#include "murmel/plugin/send_failure.h"

#include <string>

#include "murmel/plugin/chat_commands.h"

namespace kelvane::plugin::murmel {

void say_why_not_sent(const Notifier& notices, const ChatModel& model, uint64_t conversation_id, SendOutcome outcome) {
    const Conversation* c = nullptr;
    for (const Conversation& each : model.conversations()) {
        if (each.id == conversation_id) c = &each;
    }
    const std::string name = c != nullptr ? c->title : std::string("the peer");
    if (c != nullptr && model.is_blocked(c->remote_node_id)) {
        notices.tell("Not sent: " + name + " is blocked. To undo the block, run \"" + kTrustCommandTitle + "\" (" +
                         kTrustCommandId + ")",
                     NoticeLevel::warn, 5);
    } else if (outcome == SendOutcome::refused) {
        notices.tell("Not sent: the connection to " + name + " takes no more now; send it again in a moment",
                     NoticeLevel::warn, 3);
    } else {
        notices.tell("Not sent: " + name + " is not connected; send it again once " + name + " shows Connected",
                     NoticeLevel::warn, 3);
    }
}

}  // namespace kelvane::plugin::murmel
