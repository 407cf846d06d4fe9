#pragma once
// murmel's plug-in object: one for the library's whole life. init fills it
// (configuration, identity, stores, transport), update runs every frame,
// shutdown releases what it holds in the host and closes the stores. It owns
// the chat panel, the trust prompts and the user-name dialog, and is what
// their buttons, the commands and the transport's reports act on. Host
// thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "murmel/app/attachment_card.h"
#include "murmel/app/chat_model.h"
#include "murmel/app/chat_store.h"
#include "murmel/app/preview_generator.h"
#include "murmel/identity/device_identity.h"
#include "murmel/panel/chat_panel.h"
#include "murmel/panel/image_renderer.h"
#include "murmel/panel/trust_prompts.h"
#include "murmel/panel/username_dialog.h"
#include "murmel/protocol/chat_records.h"
#include "murmel/store/blob_store.h"
#include "murmel/store/peer_trust_store.h"
#include "murmel/transport/lan_transport.h"
#include "plugin_support/host_api.h"
#include "plugin_support/logger.h"

namespace kelvane::plugin::murmel {

inline constexpr double kTypingIdleSeconds = 4.0;
inline constexpr double kTypingRepeatSeconds = 2.0;
inline constexpr double kTypingNoticeSeconds = 5.0;
inline constexpr int32_t kMessagePageSize = 100;
// How often a connected peer's trust row gets its last-seen time refreshed.
inline constexpr int64_t kTrustTouchIntervalMs = 60000;
// Stored messages no peer acknowledged, handed back to the transport per peer
// at a time: as many as a new session sends at once. A peer's next ones follow
// once fewer than half of these wait for its acknowledgement.
inline constexpr size_t kHandBackPerPeer = 64;

// Makes the transport the application drives: create_lan_transport in the
// plug-in, a scripted one in tests.
using TransportFactory = std::function<std::unique_ptr<LanTransport>()>;

// A draft restored from saved state for a conversation that is not the one
// selected: it waits for that conversation instead of landing in another.
struct RestoredDraft {
    uint64_t conversation_id = 0;
    std::string text;
    int32_t cursor_byte = 0;
};

// What the last peer list said of a peer, so that rows and conversations are
// written only when something changed.
struct PeerSeen {
    std::string display_name;
    std::string verified_fingerprint;
    std::string public_key_hex;
    int64_t touched_ms = 0;
};

// What this node could not open, told to the user where they look.
struct StorageLoss {
    bool history = false;
    bool trust = false;
    bool any() const { return history || trust; }
};

class ChatApp {
public:
    explicit ChatApp(TransportFactory make_transport);
    ~ChatApp();
    ChatApp(const ChatApp&) = delete;
    ChatApp& operator=(const ChatApp&) = delete;

    // ---- the plug-in's entries ----
    // Always 0: every failure inside is logged (and shown) and skipped.
    [[nodiscard]] int32_t init(HostApi host);
    void update(double dt);
    void shutdown();
    // Opens the panel, or focuses the open one.
    void open_panel();
    const char* save_state(int32_t pane);
    void load_state(const char* text);

    // ---- transport reports ----
    void on_transport_message(ChatMessage message);
    void on_transport_event(const TransportEvent& event);
    void on_peer_list(std::vector<PeerInfo> peers);

    // ---- commands and user actions ----
    void toggle_panel();
    void focus_composer();
    void send_clipboard_text();
    void clear_history();
    void add_demo_peer();
    void select_conversation(uint64_t id);
    void send_composed_message();
    void attach_files(std::span<const char* const> paths);
    void attach_file(const std::string& path);
    // Trust or block the selected conversation's peer.
    void decide_selected_peer(TrustState state);
    // Files are attached by dropping them on the panel: the Attach button and
    // command only say so.
    void explain_attaching() const;

    // ---- for tests ----
    ChatModel& model() { return model_; }
    ChatStore& chat_store() { return chat_store_; }
    PeerTrustStore& trust_store() { return trust_store_; }
    BlobStore& blob_store() { return blob_store_; }
    ApprovedPeers& approved_peers() { return approved_peers_; }
    LanTransport* transport() { return transport_.get(); }
    const ChatIdentity& identity() const { return identity_; }
    const TrustPrompts& trust_prompts() const { return *trust_prompts_; }
    int32_t panel_id() const { return panel_ ? panel_->id() : -1; }
    const ChatPanel* panel() const { return panel_.get(); }
    const std::string& draft() const { return draft_; }
    int32_t cursor_byte() const { return cursor_byte_; }
    void set_draft(std::string text, int32_t cursor) {
        draft_ = std::move(text);
        cursor_byte_ = cursor;
    }
    double clock() const { return clock_; }
    const StorageLoss& storage_loss() const { return storage_loss_; }
    ImageRenderer& image_renderer() { return image_renderer_; }
    PreviewGenerator& preview_generator() { return preview_generator_; }

private:
    // Start-up and shut-down steps.
    void load_config();
    void save_config() const;
    void adopt_identity();
    // Said once at start when the host's vault forgets the identity at quit.
    void say_if_identity_is_passing() const;
    void open_chat_store();
    void open_blob_store(const std::string& chat_path);
    void open_trust_store();
    void report_storage_loss();
    void start_transport();
    // The log line that says what the transport's start opened.
    static std::string transport_start_line(bool started, TransportPorts ports);
    // Hands the stored messages no peer acknowledged to the started
    // transport: each peer's oldest, at most kHandBackPerPeer of each and
    // kMaxUnacknowledgedMessages in all.
    void resend_unacknowledged();
    // Hands the peer its next stored unacknowledged messages once the
    // transport keeps few of them.
    void hand_back_more(uint64_t peer);
    // Whether an acknowledgement from `peer` may turn message `id` Delivered:
    // it is this node's own message to that peer.
    bool is_own_message_to(uint64_t id, uint64_t peer);
    void on_delivery_report(const ChatMessage& report);
    TransportCallbacks make_callbacks();
    void apply_pending_username();
    void keep_typing_notice();

    // The panel.
    void make_panel();
    void close_panel();
    void retire_panel();
    void forget_closed_panel();
    void refresh_panel();
    void ask_panel(bool focus, bool scroll);
    ChatPanelActions panel_actions();
    void choose_conversation_row(int32_t row);
    void take_composer_text(std::string_view text);
    void paste_clipboard();
    void open_attachment(uint64_t blob_id);
    std::string storage_note() const;

    // Actions.
    void save_selected_draft();
    std::vector<MessageView> views_with_previews(const std::vector<ChatMessage>& messages);
    void add_preview(MessageView& view);
    // The card's transfer state and progress: the transfer under way, else
    // what the store holds of its file.
    void show_transfer_state(MessageView& view);
    // Sends an outgoing message and, unless it is too large to send at all,
    // stores and shows it with the outcome's state; false (with a notice) when refused.
    [[nodiscard]] bool record_outgoing(ChatMessage message, const std::string& preview_text);
    void note_last_message(uint64_t conversation_id, int64_t at_ms, const std::string& preview);
    // Sends an attachment's message, then offers its blob to the conversation's peer.
    void offer_attachment(const ChatMessage& message, const BlobRecord& record, const std::string& name);
    // A chat-store write that failed while the store is open is a warning in
    // the log (a store that never opened was reported once, at start-up).
    void note_store_write(bool written, const std::string& what) const;
    void on_composer_activity();
    void send_typing_start();
    void send_typing_stop();
    void notify(const std::string& message, const char* level, int32_t duration) const;

    // Transport report steps.
    void on_transfer_progress(const TransferProgress& progress);
    void on_transfer_completed(uint64_t blob_id);
    void on_transfer_failed(const TransferFailed& failed);
    void update_peer_badges(std::vector<PeerInfo>& peers);
    void keep_trust_rows(const std::vector<PeerInfo>& peers);
    void keep_trust_row(const PeerInfo& peer, int64_t now);
    void enforce_trust(const std::vector<PeerInfo>& peers);
    void prompt_undecided(const std::vector<PeerInfo>& peers);
    void keep_conversations();
    void forget_departed_peers(const std::vector<PeerInfo>& peers);

    // Trust decisions.
    // False when the store did not keep the decision.
    [[nodiscard]] bool apply_trust_decision(const TrustQuestion& peer, TrustState state);
    void decide_prompt(const TrustQuestion& question, TrustState state);

    TransportFactory make_transport_;
    HostApi host_;
    Logger log_;
    ChatModel model_;
    DeviceIdentity identity_;
    // Signs the transport's handshakes with the identity's seed from the vault.
    std::unique_ptr<IdentitySigner> signer_;
    ChatStore chat_store_;
    PeerTrustStore trust_store_;
    ApprovedPeers approved_peers_;
    uint32_t unknown_peer_policy_ = 0;
    BlobStore blob_store_;
    // Transfers under way, by blob id: from the offer or the first progress
    // report to the completion or failure the transport always reports.
    std::unordered_map<uint64_t, LiveTransfer> live_transfers_;
    std::unique_ptr<LanTransport> transport_;
    StorageLoss storage_loss_;
    std::string saved_state_text_ = "{}";
    std::string draft_;
    int32_t cursor_byte_ = 0;
    std::string pending_username_;
    double clock_ = 0.0;
    bool typing_active_ = false;
    double last_typing_sent_ = 0.0;
    double last_activity_ = 0.0;
    RestoredDraft restored_draft_;
    PreviewGenerator preview_generator_;
    // Lives as long as the object: the panels' cards draw with it.
    ImageRenderer image_renderer_;

    std::unique_ptr<ChatPanel> panel_;
    // Panels a host without is_panel_open or destroy_panel may still show:
    // their cards and buttons keep working until the object goes.
    std::vector<std::unique_ptr<ChatPanel>> retired_panels_;
    std::unique_ptr<TrustPrompts> trust_prompts_;
    std::unique_ptr<UsernameDialog> username_dialog_;

    // Peers of the last peer list, by verified fingerprint.
    std::unordered_map<std::string, PeerSeen> peers_seen_;
    // Verified peers asked about during their current connection.
    std::unordered_map<std::string, uint64_t> prompted_peers_;
    bool subscribed_ = false;
};

}  // namespace kelvane::plugin::murmel
