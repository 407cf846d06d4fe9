/*
 * Moves conversations between the model, which shows them, and the chat store, which keeps only
 * the rows listed in kept_. Selection runs through select: the old draft is saved, then the new
 * conversation's first page and draft are loaded. Peer lists, incoming and sent messages and
 * drafts each decide whether a row becomes kept, and forget_departed drops unkept rows whose peer
 * left the list. Last messages and unread counts go to both the model and the store, and a failed
 * store write is only noted through note_unsaved.
 */
#include "murmel/plugin/conversations.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "murmel/app/message_view.h"
#include "murmel/protocol/peer_names.h"

namespace kelvane::plugin::murmel {
namespace {

// Used as both the node id and the conversation id of the demo peer.
constexpr uint64_t kDemoPeerId = 48879;

}  // namespace

// Every stored row starts out kept, so keep() never writes it again; the first row is selected
// through the model directly rather than select(), so no earlier draft is saved over it.
std::vector<ChatMessage> Conversations::load_stored() {
    model_.set_conversations(stores_.chat().load_conversations());
    for (const Conversation& c : model_.conversations()) kept_.insert(c.id);
    mend_previews();
    if (model_.conversations().empty()) return {};
    const uint64_t id = model_.conversations().front().id;
    model_.select_conversation(id);
    std::vector<ChatMessage> first_page = stores_.chat().load_messages(id, kMessagePageSize, 0);
    composer_.load_stored(id);
    return first_page;
}

void Conversations::mend_previews() {
    // Earlier versions noted a received file with an empty preview, and its
    // row then said "No messages yet" over a conversation that holds one.
    std::vector<std::pair<uint64_t, ChatMessage>> newest;
    // Rows are collected first and changed after this loop, since note_last_message changes the
    // conversations through the model while this loop walks them.
    for (const Conversation& c : model_.conversations()) {
        if (!c.last_preview.empty()) continue;
        std::vector<ChatMessage> last = stores_.chat().load_messages(c.id, 1, 0);
        if (!last.empty()) newest.emplace_back(c.id, std::move(last.front()));
    }
    for (const auto& [id, message] : newest) {
        const std::string preview = row_preview_of(message);
        // A message whose row preview is empty leaves the row as it was.
        if (!preview.empty()) note_last_message(id, message.created_at_ms, preview);
    }
}

void Conversations::show_page(const std::vector<ChatMessage>& page) {
    model_.set_messages(cards_.views_with_previews(page));
}

// The old draft is kept and saved before the selection changes, because save_selected writes to
// whichever conversation is selected; afterwards the stored draft loads, and a restored draft
// waiting for this id replaces it.
void Conversations::select(uint64_t id) {
    const uint64_t previous = model_.selected_conversation_id();
    // Choosing the conversation already shown returns at once, leaving its draft, page and unread
    // state untouched.
    if (id == previous) return;
    shared_.log.info("select_conversation: " + std::to_string(id) + " (was " + std::to_string(previous) + ")");
    keep_for_draft();
    composer_.save_selected();
    model_.select_conversation(id);
    model_.mark_read(id);
    if (!stores_.chat().set_unread(id, 0)) stores_.note_unsaved("the unread count of conv " + std::to_string(id));
    std::vector<ChatMessage> page = stores_.chat().load_messages(id, kMessagePageSize, 0);
    shared_.log.info("loaded " + std::to_string(page.size()) + " messages for conv " + std::to_string(id));
    show_page(page);
    composer_.load_stored(id);
    composer_.take_restored(id);
    panel_.ask(true, true);
}

void Conversations::choose_row(int32_t row) {
    const std::vector<Conversation>& rows = model_.conversations();
    // Negative or out-of-range rows are ignored.
    if (row < 0 || static_cast<size_t>(row) >= rows.size()) return;
    select(rows[static_cast<size_t>(row)].id);
    panel_.ask(true, true);
}

void Conversations::take_peers(std::vector<PeerInfo> peers) {
    model_.set_peers(std::move(peers));
    keep_for_peers();
}

void Conversations::keep_for_peers() {
    for (const PeerInfo& peer : model_.peers()) {
        if (peer.link_state == kLinkSelf) continue;
        const std::string name = sender_display_name(peer.display_name);
        // A peer's conversation id is its node id.
        model_.ensure_conversation(peer.node_id, peer.node_id, name);
        if (const Conversation* c = model_.find_conversation(peer.node_id)) {
            // Only a verified session renames a conversation: anybody may
            // announce this node id under another name.
            const bool proven = peer.link_state == kLinkConnected && is_verified(peer);
            if (proven && c->title != name) model_.rename_conversation(c->id, name);
            const bool kept = kept_.count(c->id) != 0;
            // Decided about: trusted or blocked by what a verified session
            // proved, or blocked by the node id its key gives (it is never
            // connected again). An announced fingerprint proves nothing.
            const bool decided = (proven && peer.trust_badge != 0) || model_.is_blocked(peer.node_id);
            // An unkept row is stored the first time its peer is decided about; a kept row is
            // rewritten only on a proven rename, so announces alone never write to disk.
            if (!kept && decided) {
                keep(c->id);
            } else if (kept && proven && c->title != name) {
                // Written only when its title changed.
                if (!stores_.chat().upsert_conversation(*c)) stores_.note_unsaved("conv " + std::to_string(c->id));
            }
        }
        // With nothing selected, the first listed row is selected as soon as one exists; select
        // then saves no draft, since both draft steps need a selected id.
        if (model_.selected_conversation_id() == 0 && !model_.conversations().empty())
            select(model_.conversations().front().id);
    }
    // Runs after the whole list is merged, so a row stays only while it is kept or its peer is
    // listed.
    forget_departed();
}

void Conversations::keep(uint64_t id) {
    const Conversation* c = model_.find_conversation(id);
    if (c == nullptr || !kept_.insert(id).second) return;
    if (!stores_.chat().upsert_conversation(*c)) stores_.note_unsaved("conv " + std::to_string(id));
}

void Conversations::forget_departed() {
    // Ids are gathered during the walk and removed in one call after it.
    std::vector<uint64_t> gone;
    for (const Conversation& c : model_.conversations()) {
        if (kept_.count(c.id) != 0) continue;
        const std::vector<PeerInfo>& peers = model_.peers();
        if (std::none_of(peers.begin(), peers.end(), [&](const PeerInfo& p) { return p.node_id == c.id; }))
            gone.push_back(c.id);
    }
    model_.remove_conversations(gone);
}

void Conversations::keep_for_draft() {
    const uint64_t selected = model_.selected_conversation_id();
    if (selected != 0 && !composer_.text().empty()) keep(selected);
}

void Conversations::keep_for_message(uint64_t conversation_id) {
    keep(conversation_id);
}

void Conversations::add_demo_peer() {
    // The peer list is copied, extended with the demo peer and set whole.
    std::vector<PeerInfo> peers = model_.peers();
    PeerInfo demo;
    demo.node_id = kDemoPeerId;
    demo.display_name = "demo-peer";
    demo.address = "192.168.1.42";
    demo.link_state = kLinkConnected;
    peers.push_back(std::move(demo));
    model_.set_peers(std::move(peers));
    model_.ensure_conversation(kDemoPeerId, kDemoPeerId, "demo-peer");
    // The person asked for it.
    keep(kDemoPeerId);
    if (model_.selected_conversation_id() == 0) select(kDemoPeerId);
    panel_.ask(false, true);
}

void Conversations::clear_history() {
    const Conversation* selected = model_.selected_conversation();
    if (selected == nullptr) {
        shared_.notices.tell("Nothing to clear: no conversation is selected. Choose a conversation in the list first",
                             NoticeLevel::warn, 3);
        return;
    }
    // Copied: the text outlives nothing of the model's, but is read after it changes.
    const std::string title = selected->title;
    // Only the model's view empties; the store's messages stay, which is what the notices below
    // say.
    model_.clear_view();
    panel_.ask(false, true);
    // An emptied view looks like deleted messages: what was kept, and how to
    // bring it back, is said.
    if (!stores_.chat().is_open()) {
        shared_.notices.tell(
            "Cleared the view of " + title + ": this run keeps no chat history, so its messages cannot be shown again",
            NoticeLevel::info, 5);
        return;
    }
    // With a single row there is nothing else to choose, so the advice waits for another peer.
    const std::string again = model_.conversations().size() > 1
                                  ? "choose another conversation in the list, then " + title + " again"
                                  : "choose another conversation, then " + title +
                                        " again (another one is listed once another peer is found)";
    shared_.notices.tell("Cleared the view of " + title + "; its history is kept. To see it again, " + again,
                         NoticeLevel::info, 5);
}

// The row is kept and stored at once, whatever the peer's link or trust state; the write's result
// is only logged.
void Conversations::open_for_sender(const ChatMessage& message) {
    const uint64_t id = message.conversation_id;
    model_.ensure_conversation(id, id, sender_display_name(message.sender_name));
    model_.date_conversation(id, message.created_at_ms);
    if (const Conversation* c = model_.find_conversation(id)) {
        kept_.insert(id);
        const bool ok = stores_.chat().upsert_conversation(*c);
        shared_.log.info("upsert conv " + std::to_string(id) + " ok=" + (ok ? "1" : "0"));
    }
}

void Conversations::add_incoming(const ChatMessage& message) {
    const uint64_t id = message.conversation_id;
    // The row's last message is noted whether or not its conversation is the one shown.
    note_last_message(id, message.created_at_ms, row_preview_of(message));
    if (id == model_.selected_conversation_id()) {
        // Built against this node's id, as the selected conversation shows it at once.
        MessageView view = make_message_view(message, model_.config().node_id);
        cards_.show_transfer_state(view);
        model_.append_message(std::move(view));
        panel_.ask(false, true);
        return;
    }
    // The store gets the model's count after the increment: a row at 2 unread is written as 3.
    model_.increment_unread(id);
    const Conversation* c = model_.find_conversation(id);
    if (c != nullptr && !stores_.chat().set_unread(id, c->unread_count))
        stores_.note_unsaved("the unread count of conv " + std::to_string(id));
}

void Conversations::show_written(uint64_t conversation_id, MessageView view, const std::string& preview) {
    // The time is read before the view is moved into the model.
    const int64_t at_ms = view.created_at_ms;
    model_.append_message(std::move(view));
    note_last_message(conversation_id, at_ms, preview);
}

void Conversations::read_selected() {
    if (const Conversation* selected = model_.selected_conversation()) model_.mark_read(selected->id);
}

void Conversations::scroll_to_end() {
    // Offset 0 is the list's newest end.
    model_.set_scroll_offset(0);
}

void Conversations::restore_scroll(int32_t offset) {
    model_.set_scroll_offset(offset);
}

void Conversations::note_last_message(uint64_t conversation_id, int64_t at_ms, const std::string& preview) {
    // A conversation missing from the model, such as one already forgotten, is neither changed nor
    // written.
    if (model_.find_conversation(conversation_id) == nullptr) return;
    model_.set_last_message(conversation_id, at_ms, preview);
    if (!stores_.chat().update_last_message(conversation_id, at_ms, preview))
        stores_.note_unsaved("the last message of conv " + std::to_string(conversation_id));
}

}  // namespace kelvane::plugin::murmel
