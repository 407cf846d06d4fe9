#include "murmel/plugin/conversations.h"

#include <vector>

#include "murmel/app/message_view.h"
#include "murmel/protocol/peer_names.h"

namespace kelvane::plugin::murmel {
namespace {

constexpr uint64_t kDemoPeerId = 48879;

}  // namespace

std::vector<ChatMessage> Conversations::load_stored() {
    ChatModel& model = shared_.model;
    model.set_conversations(stores_.chat().load_conversations());
    if (model.conversations().empty()) return {};
    const uint64_t id = model.conversations().front().id;
    model.select_conversation(id);
    std::vector<ChatMessage> first_page = stores_.chat().load_messages(id, kMessagePageSize, 0);
    composer_.load_stored(id);
    return first_page;
}

void Conversations::select(uint64_t id) {
    ChatModel& model = shared_.model;
    const uint64_t previous = model.selected_conversation_id();
    if (id == previous) return;
    shared_.log.info("select_conversation: " + std::to_string(id) + " (was " + std::to_string(previous) + ")");
    composer_.save_selected();
    model.select_conversation(id);
    model.mark_read(id);
    if (!stores_.chat().set_unread(id, 0)) stores_.note_unsaved("the unread count of conv " + std::to_string(id));
    std::vector<ChatMessage> page = stores_.chat().load_messages(id, kMessagePageSize, 0);
    shared_.log.info("loaded " + std::to_string(page.size()) + " messages for conv " + std::to_string(id));
    model.set_messages(cards_.views_with_previews(page));
    composer_.load_stored(id);
    composer_.take_restored(id);
    panel_.ask(true, true);
}

void Conversations::choose_row(int32_t row) {
    const std::vector<Conversation>& rows = shared_.model.conversations();
    if (row < 0 || static_cast<size_t>(row) >= rows.size()) return;
    select(rows[static_cast<size_t>(row)].id);
    panel_.ask(true, true);
}

void Conversations::keep_for_peers() {
    ChatModel& model = shared_.model;
    for (const PeerInfo& peer : model.peers()) {
        if (peer.link_state == kLinkSelf) continue;
        const std::string name = sender_display_name(peer.display_name);
        const bool known = model.find_conversation(peer.node_id) != nullptr;
        model.ensure_conversation(peer.node_id, peer.node_id, name);
        if (Conversation* c = model.find_conversation(peer.node_id)) {
            // Written only when the conversation is new or its title changed.
            // Only a verified session renames a conversation: anybody may
            // announce this node id under another name.
            const bool proven = peer.link_state == kLinkConnected && is_verified(peer);
            if (!known || (proven && c->title != name)) {
                c->title = name;
                if (!stores_.chat().upsert_conversation(*c)) stores_.note_unsaved("conv " + std::to_string(c->id));
            }
        }
        if (model.selected_conversation_id() == 0 && !model.conversations().empty())
            select(model.conversations().front().id);
    }
}

void Conversations::add_demo_peer() {
    ChatModel& model = shared_.model;
    std::vector<PeerInfo> peers = model.peers();
    PeerInfo demo;
    demo.node_id = kDemoPeerId;
    demo.display_name = "demo-peer";
    demo.address = "192.168.1.42";
    demo.link_state = kLinkConnected;
    peers.push_back(std::move(demo));
    model.set_peers(std::move(peers));
    model.ensure_conversation(kDemoPeerId, kDemoPeerId, "demo-peer");
    Conversation* c = model.find_conversation(kDemoPeerId);
    if (c != nullptr && !stores_.chat().upsert_conversation(*c)) {
        stores_.note_unsaved("conv " + std::to_string(kDemoPeerId));
    }
    if (model.selected_conversation_id() == 0) select(kDemoPeerId);
    panel_.ask(false, true);
}

void Conversations::clear_history() {
    ChatModel& model = shared_.model;
    const Conversation* selected = model.selected_conversation();
    if (selected == nullptr) {
        shared_.notices.tell("Nothing to clear: no conversation is selected. Choose a conversation in the list first",
                             NoticeLevel::warn, 3);
        return;
    }
    // Copied: the text outlives nothing of the model's, but is read after it changes.
    const std::string title = selected->title;
    model.set_messages({});
    panel_.ask(false, true);
    // An emptied view looks like deleted messages: what was kept, and how to
    // bring it back, is said.
    if (!stores_.chat().is_open()) {
        shared_.notices.tell(
            "Cleared the view of " + title + ": this run keeps no chat history, so its messages cannot be shown again",
            NoticeLevel::info, 5);
        return;
    }
    const std::string again = model.conversations().size() > 1
                                  ? "choose another conversation in the list, then " + title + " again"
                                  : "choose another conversation, then " + title +
                                        " again (another one is listed once another peer is found)";
    shared_.notices.tell("Cleared the view of " + title + "; its history is kept. To see it again, " + again,
                         NoticeLevel::info, 5);
}

void Conversations::note_last_message(uint64_t conversation_id, int64_t at_ms, const std::string& preview) {
    Conversation* c = shared_.model.find_conversation(conversation_id);
    if (c == nullptr) return;
    c->last_message_at_ms = at_ms;
    c->updated_at_ms = at_ms;
    c->last_preview = preview;
    if (!stores_.chat().update_last_message(conversation_id, at_ms, preview))
        stores_.note_unsaved("the last message of conv " + std::to_string(conversation_id));
}

}  // namespace kelvane::plugin::murmel
