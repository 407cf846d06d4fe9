#pragma once
// Why a new message or file was not taken for a peer, said where the person
// looks: its card reads "Failed", and only this says why and what to do.

#include <cstddef>
#include <cstdint>

#include "murmel/app/chat_model.h"
#include "murmel/transport/lan_transport.h"
#include "plugin_support/notifier.h"

namespace kelvane::plugin::murmel {

// A notification naming the conversation's peer and the reason (blocked, not
// connected, a full connection) with what to do: for one message, or for
// `count` of them that failed together, in one that says how many.
void say_why_not_sent(const Notifier& notices, const ChatModel& model, uint64_t conversation_id, SendOutcome outcome,
                      size_t count);

}  // namespace kelvane::plugin::murmel
