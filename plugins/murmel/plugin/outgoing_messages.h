#pragma once
// What becomes of this node's own messages, text and files alike: the one way
// they go out (handed to the transport first, behind any older ones to its
// peer still waiting in the store; then stored and shown with the outcome's
// state; a queued one following the stored rows as they are handed back); the
// transport's reports that turn them Delivered, or Failed when their peer did
// not come back; and those no peer acknowledged, handed back to the transport at
// start-up and as each peer acknowledges. The one part that changes the
// delivery states the model shows; the store and the transport hold the rest.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "murmel/app/chat_model.h"
#include "murmel/plugin/chat_shared.h"
#include "murmel/plugin/chat_stores.h"
#include "murmel/plugin/conversations.h"
#include "murmel/plugin/panel_binding.h"
#include "murmel/plugin/transport_driver.h"
#include "murmel/protocol/chat_records.h"

namespace kelvane::plugin::murmel {

// Stored messages no peer acknowledged, handed back to the transport per peer
// at a time: as many as a new session sends at once. A peer's next ones follow
// once fewer than half of these wait for its acknowledgement.
inline constexpr size_t kHandBackPerPeer = 64;

class OutgoingMessages {
public:
    OutgoingMessages(ChatShared& shared, ChatModel& model, ChatStores& stores, TransportDriver& transport,
                     Conversations& conversations, PanelBinding& panel)
        : shared_(shared),
          model_(model),
          stores_(stores),
          transport_(transport),
          conversations_(conversations),
          panel_(panel) {}
    OutgoingMessages(const OutgoingMessages&) = delete;
    OutgoingMessages& operator=(const OutgoingMessages&) = delete;

    // The one way a message of this node's to the selected conversation goes
    // out. Handed to the transport first, queued when older ones to the peer
    // wait in the store; one too large for a frame goes no further (too_large,
    // nothing stored or shown). Otherwise stored and shown as `view` with the
    // outcome's state (the person is told why one was not taken), the row's
    // last message `preview`, and a queued one follows the stored rows. No
    // outcome without a transport: then it is stored and shown Sending.
    std::optional<SendOutcome> send_in_turn(ChatMessage message, MessageView view, const std::string& preview);
    // A text message in turn; false (with a notice) when it is too long to send.
    [[nodiscard]] bool send_text(ChatMessage message, const std::string& preview_text);
    // The clipboard's text as a message to the selected conversation.
    void send_clipboard_text();

    // The peer acknowledged message `id`: Delivered, when it is this node's
    // own message to that peer.
    void on_delivered(uint64_t id, uint64_t peer);
    // Hands on more of the stored backlog to each peer that acknowledged
    // since the last call: once every acknowledgement of a tick is stored,
    // so that none of those is taken for one still owed.
    void hand_back_to_acknowledging();
    // The peer did not come back: those of the messages that were kept Sent
    // for it turn Failed, told in one notification that says how many.
    void on_not_sent(uint64_t peer, const std::vector<uint64_t>& ids);
    // Hands the stored messages no peer acknowledged to the started
    // transport: each peer's oldest, at most kHandBackPerPeer of each and
    // kMaxUnacknowledgedMessages in all.
    void resend_unacknowledged();
    // Hands the peer its next stored unacknowledged messages once the
    // transport keeps few of them.
    void hand_back_more(uint64_t peer);

private:
    // Whether older messages to `peer` wait in the store to be handed back,
    // so that a new one must be queued behind them; asked before the new one
    // is stored.
    bool waits_behind_stored(uint64_t peer);
    // Whether an acknowledgement from `peer` may turn message `id` Delivered:
    // it is this node's own message to that peer.
    bool is_own_message_to(uint64_t id, uint64_t peer);

    ChatShared& shared_;
    ChatModel& model_;
    ChatStores& stores_;
    TransportDriver& transport_;
    Conversations& conversations_;
    PanelBinding& panel_;
    // Peers whose acknowledgements were taken since the last hand-back.
    std::vector<uint64_t> acknowledging_;
};

}  // namespace kelvane::plugin::murmel
