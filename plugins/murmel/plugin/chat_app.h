#pragma once
// murmel's plug-in object: one for the library's whole life. init fills it
// (configuration, identity, stores, transport), update runs every frame,
// shutdown releases what it holds in the host and closes the stores. It is
// what the commands, the panel's widgets and the transport's reports act on,
// and hands each to the part that owns what it changes:
//   RunningCopy             the claim to be this device's one running copy;
//   ChatStores              the chat history, attachments and trust decisions;
//   ChatProfile             configuration, device identity, the user-name dialog;
//   TrustKeeper             trust rows, badges, enforcement and the trust prompts;
//   TransportDriver         the transport and its signer;
//   TypingNotices           the frame clock and typing notices both ways;
//   MessageCards            message cards: previews, transfers under way;
//   ComposerDraft           the composer's text, per conversation and restored;
//   Conversations           the conversation rows, the one shown and its messages;
//   OutgoingMessages        the one way own messages go out, delivered, handed back;
//   FileAttachments         dropped files, stored and sent, and opening them;
//   TransportReportHandler  messages, events and peer lists from the transport;
//   PaneState               the pane's saved state;
//   PanelBinding            the chat panel in the host.
// It holds the chat model. Each kind of change to it has one owner that the
// others ask: ChatProfile the configuration and identity, TrustKeeper the
// refused peers, Conversations the rows, selection, shown messages, peers and
// scroll, ComposerDraft the drafts, OutgoingMessages the delivery states,
// MessageCards the attachment states, TypingNotices the typing notices. The
// other parts get it read-only. Host thread only.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "murmel/plugin/chat_profile.h"
#include "murmel/plugin/chat_shared.h"
#include "murmel/plugin/chat_stores.h"
#include "murmel/plugin/composer_draft.h"
#include "murmel/plugin/conversations.h"
#include "murmel/plugin/file_attachments.h"
#include "murmel/plugin/message_cards.h"
#include "murmel/plugin/outgoing_messages.h"
#include "murmel/plugin/pane_state.h"
#include "murmel/plugin/panel_binding.h"
#include "murmel/plugin/running_copy.h"
#include "murmel/plugin/transport_driver.h"
#include "murmel/plugin/transport_report_handler.h"
#include "murmel/plugin/trust_keeper.h"
#include "murmel/plugin/typing_notices.h"
#include "plugin_support/host_api.h"

namespace kelvane::plugin::murmel {

class ChatApp {
public:
    explicit ChatApp(TransportFactory make_transport);
    ChatApp(const ChatApp&) = delete;
    ChatApp& operator=(const ChatApp&) = delete;

    // ---- the plug-in's entries ----
    // Always 0: every failure inside is logged (and shown) and skipped.
    [[nodiscard]] int32_t init(HostApi host);
    void update(double dt);
    void shutdown();
    // Opens the panel, or focuses the open one.
    void open_panel() { panel_.open(); }
    const char* save_state(int32_t pane);
    void load_state(const char* text) { pane_state_.load(text); }

    // ---- commands and user actions ----
    void toggle_panel() { panel_.toggle(); }
    void focus_composer() { panel_.focus_composer(); }
    void send_clipboard_text() { outgoing_.send_clipboard_text(); }
    void clear_history() { conversations_.clear_history(); }
    void add_demo_peer() { conversations_.add_demo_peer(); }
    void select_conversation(uint64_t id) { conversations_.select(id); }
    void send_composed_message();
    void attach_files(std::span<const char* const> paths) { files_.attach_files(paths); }
    void attach_file(const std::string& path) { files_.attach_file(path); }
    // Trust or block the selected conversation's peer.
    void decide_selected_peer(TrustState state) { trust_.decide_selected_peer(state); }
    // Files are attached by dropping them on the panel: the Attach button and
    // command only say so.
    void explain_attaching() const { files_.explain_attaching(); }

    // ---- for tests ----
    ChatModel& model() { return model_; }
    ChatStore& chat_store() { return stores_.chat(); }
    PeerTrustStore& trust_store() { return stores_.trust(); }
    BlobStore& blob_store() { return stores_.blobs(); }
    ApprovedPeers& approved_peers() { return trust_.approved_peers(); }
    const ChatIdentity& identity() const { return profile_.identity(); }
    const TrustPrompts& trust_prompts() const { return trust_.prompts(); }
    int32_t panel_id() const { return panel_.id(); }
    const ChatPanel* panel() const { return panel_.panel(); }
    ImageRenderer& image_renderer() { return panel_.renderer(); }
    const std::string& draft() const { return composer_.text(); }
    int32_t cursor_byte() const { return composer_.cursor_byte(); }
    void set_draft(std::string text, int32_t cursor) { composer_.set(std::move(text), cursor); }

private:
    // False when another copy runs with this device identity and data folder.
    bool claim_device();
    void open_stores();
    void start_transport();
    ChatPanelActions panel_actions();
    // What the panel's status line adds: what is not kept, and the claim to
    // be the one running copy when it failed or could not be checked.
    std::string status_note() const;

    // The parts go in the reverse order: the transport first, as it borrows
    // the identity, the approved peers and the stores; the panel, whose
    // widgets reach the others, next; the attachments before the history's
    // connection they live on (ChatStores) last.
    ChatShared shared_;
    ChatModel model_;
    // Let go after the stores closed.
    RunningCopy running_;
    ChatStores stores_;
    ChatProfile profile_;
    TrustKeeper trust_;
    TypingNotices typing_;
    MessageCards cards_;
    ComposerDraft composer_;
    Conversations conversations_;
    OutgoingMessages outgoing_;
    FileAttachments files_;
    TransportReportHandler report_handler_;
    PaneState pane_state_;
    PanelBinding panel_;
    TransportDriver transport_;
    bool started_ = false;
    bool subscribed_ = false;
};

}  // namespace kelvane::plugin::murmel
