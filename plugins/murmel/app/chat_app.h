#pragma once
// murmel's application object: one global instance for the library's whole
// life. init fills it (configuration, identity, stores, commands, transport),
// update runs every frame, shutdown releases what it holds in the host and
// closes the stores. Host thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kelvane/plugin_api.h"
#include "murmel/app/chat_model.h"
#include "murmel/app/chat_store.h"
#include "murmel/app/image_renderer.h"
#include "murmel/app/preview_generator.h"
#include "murmel/identity/device_identity.h"
#include "murmel/protocol/chat_records.h"
#include "murmel/store/blob_store.h"
#include "murmel/store/peer_trust_store.h"
#include "murmel/transport/lan_transport.h"
#include "plugin_support/host_api.h"
#include "plugin_support/plugin_entry.h"

namespace kelvane::plugin::murmel {

inline constexpr double kTypingIdleSeconds = 4.0;
inline constexpr double kTypingRepeatSeconds = 2.0;
inline constexpr double kTypingNoticeSeconds = 5.0;
inline constexpr int32_t kMessagePageSize = 100;
// How often a connected peer's trust row gets its last-seen time refreshed.
inline constexpr int64_t kTrustTouchIntervalMs = 60000;

// Makes the transport the application drives: create_lan_transport in the
// plug-in, a scripted one in tests.
using TransportFactory = std::function<std::unique_ptr<LanTransport>()>;

// What get_info tells the host (also the skeleton's identity of the plug-in).
inline constexpr PluginIdentity kMurmelIdentity = {
    "murmel", "0.4.0", "murmel plugin with conversations and local history", "Kelvane plug-in developers"};

class ChatApp;

// One open "trust this peer?" dialog; its buttons point here, so it lives
// until its dialog is gone.
struct TrustPrompt {
    ChatApp* app = nullptr;
    int32_t dialog_id = -1;
    uint64_t node_id = 0;
    std::string display_name;
    std::string verified_fingerprint;
    std::string public_key_hex;
};

// The user record of one image card's click and draw callbacks.
struct ClickToOpenTarget {
    ChatApp* app = nullptr;
    uint64_t blob_id = 0;
    uint64_t preview_blob_id = 0;
    std::string preview_path;
};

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

class ChatApp {
public:
    explicit ChatApp(TransportFactory make_transport);
    ~ChatApp();
    ChatApp(const ChatApp&) = delete;
    ChatApp& operator=(const ChatApp&) = delete;

    // ---- descriptor entries ----
    int32_t init(KelvaneHost* host);
    void update(KelvaneHost* host, double dt);
    void shutdown(KelvaneHost* host);
    static PluginInfo* get_info(PluginInfo* info);
    int32_t create_panel(KelvaneHost* host);
    const char* save_state(KelvaneHost* host, int32_t pane);
    void load_state(KelvaneHost* host, int32_t pane, const char* text);

    // ---- configuration ----
    void load_config(HostApi host);
    void save_config(HostApi host);

    // ---- transport reports ----
    void on_transport_message(ChatMessage message);
    void on_transport_event(TransportEvent event);
    void on_peer_list(std::vector<PeerInfo> peers);

    // ---- user actions ----
    void select_conversation(uint64_t id);
    void save_selected_draft();
    void add_demo_peer();
    void clear_history();
    void send_clipboard_text(HostApi host);
    void toggle_panel(HostApi host);
    void send_typing_start();
    void send_typing_stop();
    void focus_composer(HostApi host);
    void send_composed_message(HostApi host);
    void attach_file(HostApi host, const std::string& path);
    void on_composer_activity();
    void paste_clipboard(HostApi host);
    static void on_file_drop(KelvaneHost* host, int32_t panel, const DropInfo* drop, void* user);
    // Trust or block the selected conversation's peer.
    void decide_selected_peer(TrustState state);
    // A prompt's button: applies the decision and closes its dialog.
    void decide_prompt(TrustPrompt* prompt, TrustState state);

    // ---- panel ----
    void open_panel(HostApi host);
    void build_panel(HostApi host);
    void refresh_panel(HostApi host);
    void update_header_texts(HostApi host);
    void reset_panel_widgets();
    void rebuild_conversation_rows(HostApi host);
    void rebuild_message_list(HostApi host);

    // Widget callbacks; the user pointer is the ChatApp, or the card's
    // ClickToOpenTarget for the last two.
    static void on_edit_username_clicked(void* user);
    static void on_username_save_clicked(void* user);
    static void on_conversation_selected(int32_t index, int32_t reserved, void* user);
    static void on_composer_changed(const char* text, void* user);
    static void on_attach_clicked(void* user);
    static void on_paste_clicked(void* user);
    static void on_send_clicked(void* user);
    static void open_attachment_on_click(void* user);
    static void draw_image_canvas(const CanvasInfo* info, void* user);
    static void on_context_reset(int32_t panel_id, void* user);

    // ---- for tests and the panel ----
    ChatModel& model() { return model_; }
    ChatStore& chat_store() { return chat_store_; }
    PeerTrustStore& trust_store() { return trust_store_; }
    BlobStore& blob_store() { return blob_store_; }
    ApprovedPeers& approved_peers() { return approved_peers_; }
    LanTransport* transport() { return transport_.get(); }
    const ChatIdentity& identity() const { return identity_; }
    const std::vector<std::unique_ptr<TrustPrompt>>& trust_prompts() const { return trust_prompts_; }
    int32_t panel_id() const { return panel_id_; }
    const std::string& draft() const { return draft_; }
    int32_t cursor_byte() const { return cursor_byte_; }
    void set_draft(std::string text, int32_t cursor) {
        draft_ = std::move(text);
        cursor_byte_ = cursor;
    }
    double clock() const { return clock_; }
    uint32_t unknown_peer_policy() const { return unknown_peer_policy_; }
    const std::string& composer_mirror() const { return composer_mirror_; }
    size_t click_target_count() const { return click_targets_.size() + retired_click_targets_.size(); }
    ImageRenderer& image_renderer() { return image_renderer_; }
    PreviewGenerator& preview_generator() { return preview_generator_; }
    void set_pending_username(std::string name) { pending_username_ = std::move(name); }

private:
    void log_info(const std::string& text) const;
    void log_warn(const std::string& text) const;
    void notify(const std::string& message, const char* level, int32_t duration) const;
    TransportCallbacks make_callbacks();
    void open_stores();
    std::vector<MessageView> views_with_previews(const std::vector<ChatMessage>& messages);
    // Drops the image cards' records; kept alive instead when widgets that
    // point at them may still exist in the host.
    void release_click_targets(bool widgets_gone);
    void forget_panel(bool panel_gone);
    // Sends an outgoing message and, unless it is too large to send at all,
    // stores and shows it with the outcome's state; false (with a notice) when refused.
    bool record_outgoing(ChatMessage message, const std::string& preview_text);

    // Transport report steps.
    void on_transfer_completed(uint64_t blob_id);
    void update_peer_badges(std::vector<PeerInfo>& peers);
    void keep_trust_rows(const std::vector<PeerInfo>& peers);
    void enforce_trust(const std::vector<PeerInfo>& peers);
    void prompt_undecided(const std::vector<PeerInfo>& peers);
    void keep_conversations();
    void forget_departed_peers(const std::vector<PeerInfo>& peers);

    // Trust decisions.
    // False when the store did not keep the decision (nothing is logged as decided then).
    [[nodiscard]] bool apply_trust_decision(const std::string& verified_fingerprint, const std::string& display_name,
                                            const std::string& public_key_hex, TrustState state);
    void open_trust_prompt(const PeerInfo& peer);
    void close_trust_prompts_of(const std::string& verified_fingerprint);
    void prune_trust_prompts();
    void destroy_trust_prompts();

    TransportFactory make_transport_;
    HostApi host_;
    int32_t panel_id_ = -1;
    ChatModel model_;
    DeviceIdentity identity_;
    // Signs the transport's handshakes with the identity's seed from the vault.
    std::unique_ptr<IdentitySigner> signer_;
    ChatStore chat_store_;
    PeerTrustStore trust_store_;
    ApprovedPeers approved_peers_;
    uint32_t unknown_peer_policy_ = 0;
    BlobStore blob_store_;
    std::unique_ptr<LanTransport> transport_;
    std::string saved_state_text_ = "{}";
    std::string draft_;
    int32_t cursor_byte_ = 0;
    uint8_t focus_composer_requested_ = 0;
    uint8_t scroll_to_end_requested_ = 0;
    int32_t username_dialog_id_ = -1;
    WidgetHandle username_input_ = 0;
    std::string pending_username_;
    double clock_ = 0.0;
    uint8_t typing_active_ = 0;
    double last_typing_sent_ = 0.0;
    double last_activity_ = 0.0;

    // Panel widgets and refresh state.
    WidgetHandle header_status_label_ = 0;
    WidgetHandle rail_summary_label_ = 0;
    WidgetHandle conversation_list_ = 0;
    WidgetHandle conversation_title_label_ = 0;
    WidgetHandle conversation_status_label_ = 0;
    WidgetHandle message_scroll_ = 0;
    WidgetHandle message_column_ = 0;
    WidgetHandle message_footer_label_ = 0;
    WidgetHandle composer_ = 0;
    std::vector<std::unique_ptr<ClickToOpenTarget>> click_targets_;
    std::vector<std::unique_ptr<ClickToOpenTarget>> retired_click_targets_;
    std::string header_signature_;
    std::string conversation_signature_;
    std::string message_signature_;
    std::string composer_mirror_;
    RestoredDraft restored_draft_;
    PreviewGenerator preview_generator_;
    ImageRenderer image_renderer_;

    // Peers of the last peer list, by verified fingerprint.
    std::unordered_map<std::string, PeerSeen> peers_seen_;
    // Verified peers asked about during their current connection.
    std::unordered_map<std::string, uint64_t> prompted_peers_;
    std::vector<std::unique_ptr<TrustPrompt>> trust_prompts_;
    bool subscribed_ = false;
};

}  // namespace kelvane::plugin::murmel
