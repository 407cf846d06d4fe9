/*
 * Runs murmel's lifecycle: startup, the per-frame update, shutdown and the reading and writing of
 * its configuration. init loads the configuration, takes the node id from the device identity when
 * one is available, and registers commands. It then opens the chat, attachment and trust stores,
 * and starts a transport whose callbacks lead back into ChatApp. update applies a pending user
 * name, ticks the transport, keeps typing signals alive or stops them, prunes trust prompts and
 * refreshes an open panel. shutdown and the destructor release the transport before the stores it
 * was handed pointers to.
 */
#include "murmel/app/chat_app.h"

#include "murmel/app/chat_commands.h"
#include "murmel/app/chat_config.h"
#include "murmel/app/message_view.h"
#include "murmel/app/utf8_cursor.h"

namespace kelvane::plugin::murmel {

namespace {

// Target of the theme.changed subscription made in init; it takes no action on any argument and
// returns 0.
int32_t on_theme_changed(KelvaneHost*, const char*, const char*, void*) {
    return 0;
}

}  // namespace

// Only keeps the factory; the transport itself is made in init, so an empty factory leaves
// transport_ null for the whole session.
ChatApp::ChatApp(TransportFactory make_transport) : make_transport_(std::move(make_transport)) {}

ChatApp::~ChatApp() {
    // The transport goes before the stores it borrows, and the attachment
    // store's statements before the connection they live on.
    transport_.reset();
    trust_prompts_.clear();
    blob_store_.close();
    chat_store_.close();
    trust_store_.close();
}

void ChatApp::log_info(const std::string& text) const {
    host_.log_info(kLogSource, text.c_str());
}
void ChatApp::log_warn(const std::string& text) const {
    host_.log_warn(kLogSource, text.c_str());
}

void ChatApp::notify(const std::string& message, const char* level, int32_t duration) const {
    host_.show_notification("Murmel", message.c_str(), level, duration, 0);
}

PluginInfo* ChatApp::get_info(PluginInfo* info) {
    return fill_plugin_info(info, kMurmelIdentity);
}

// Builds one view per message, in the same order. An image or GIF attachment whose blob has a
// stored preview gets the preview's id, size and path, and is marked ready.
std::vector<MessageView> ChatApp::views_with_previews(const std::vector<ChatMessage>& messages) {
    std::vector<MessageView> views;
    views.reserve(messages.size());
    for (const ChatMessage& m : messages) {
        MessageView view = make_message_view(m, model_.config().node_id);
        if ((view.attachment_kind == kAttachmentImage || view.attachment_kind == kAttachmentGif) &&
            blob_store_.has_preview(view.blob_id)) {
            BlobRecord preview = blob_store_.preview_of(view.blob_id);
            // A record with id 0 counts as no preview, so the view keeps the preview fields that
            // make_message_view gave it.
            if (preview.id != 0) {
                view.preview_blob_id = preview.id;
                view.preview_width = preview.width;
                view.preview_height = preview.height;
                view.preview_state = kPreviewReady;
                view.preview_path = preview.local_path;
            }
        }
        views.push_back(std::move(view));
    }
    return views;
}

// The database path depends on node_id, so this must run only after init has settled the node id.
// When the open fails it returns at once: no conversations or messages are loaded, and the
// attachment store stays closed.
void ChatApp::open_stores() {
    const std::string path = ChatStore::db_path(model_.config().node_id);
    if (!chat_store_.open(path)) {
        log_info("Failed to open store: " + path);
        return;
    }
    chat_store_.create_schema();
    log_info("Store opened: " + path);
    model_.set_conversations(chat_store_.load_conversations());
    std::vector<ChatMessage> first_page;
    if (!model_.conversations().empty()) {
        // The first conversation in the loaded list is selected, and its newest page is read: 100
        // messages at offset 0.
        const uint64_t id = model_.conversations().front().id;
        model_.select_conversation(id);
        first_page = chat_store_.load_messages(id, kMessagePageSize, 0);
        ConversationDraft stored = chat_store_.load_draft(id);
        draft_ = std::move(stored.text);
        // The stored cursor is clamped here too: whatever inserts at it must
        // not land past the text or inside a character.
        cursor_byte_ = clamp_to_utf8_boundary(draft_, stored.cursor_byte);
    }

    // For example, a path ending in "chat_42.db" gives a sibling directory ending in
    // "chat_42_blobs"; a path with no dot simply gets "_blobs" appended.
    const size_t dot = path.rfind('.');
    const std::string blob_dir = (dot == std::string::npos ? path : path.substr(0, dot)) + "_blobs";
    // The attachment store runs on the chat store's own connection, which is why it is closed
    // first wherever the stores are closed.
    if (blob_store_.open(chat_store_.connection(), blob_dir)) {
        log_info("Blob store opened: " + blob_dir);
        preview_generator_.set_temp_dir(blob_dir + "/tmp");
    } else {
        log_info("Failed to init blob store");
    }
    // Previews are looked up only once the attachment store is open.
    model_.set_messages(views_with_previews(first_page));
}

// Every callback captures this, so the transport must never outlive the ChatApp; the destructor
// resets it first for that reason. Log lines go straight to the host without a prefix.
TransportCallbacks ChatApp::make_callbacks() {
    TransportCallbacks callbacks;
    callbacks.on_message = [this](ChatMessage message) { on_transport_message(std::move(message)); };
    callbacks.on_event = [this](const TransportEvent& event) { on_transport_event(event); };
    callbacks.on_peers = [this](const std::vector<PeerInfo>& peers) { on_peer_list(peers); };
    callbacks.on_log = [this](const std::string& line) { host_.log_info(kLogSource, line.c_str()); };
    return callbacks;
}

// The order matters. load_config sets a random node id, the identity then replaces it, and
// open_stores comes after because the database path is keyed by that final id. The method returns
// 0 even when a store or the transport fails; those failures are only logged.
int32_t ChatApp::init(KelvaneHost* raw_host) {
    host_ = HostApi(raw_host);
    load_config(host_);

    identity_.init(host_);
    ChatRuntimeConfig config = model_.config();
    // Without an identity, the random node id from load_config stays in use and the fingerprint is
    // emptied, so no stale fingerprint is shown.
    if (identity_.available != 0) {
        config.node_id = identity_.node_id;
        config.fingerprint = identity_.short_fingerprint();
        model_.set_config(config);
        log_info("Identity: " + config.fingerprint);
    } else {
        config.fingerprint.clear();
        model_.set_config(config);
        log_info("Identity: unavailable (using fallback node_id)");
    }
    model_.set_identity(identity_.available != 0, identity_.short_fingerprint());

    register_chat_commands(host_, this);

    open_stores();

    const std::string trust_path = trust_db_path();
    if (trust_store_.open(trust_path)) {
        log_info("Trust store opened: " + trust_path);
    } else {
        log_warn("Trust store unavailable \xE2\x80\x94 peer trust will not persist.");
    }

    // Any earlier transport is dropped before signer_ is replaced on the next line, because that
    // transport holds a raw pointer to the old signer.
    transport_.reset();
    signer_ = std::make_unique<IdentitySigner>(identity_, host_);
    // A null result is handled the same way as an empty factory: the callbacks are still built,
    // but start is skipped and a failure is logged.
    if (make_transport_) transport_ = make_transport_();
    if (transport_) {
        transport_->set_identity(&identity_, signer_.get());
        transport_->set_trust_store(&trust_store_);
        transport_->set_approved_peers(&approved_peers_);
    }
    TransportCallbacks callbacks = make_callbacks();
    const ChatRuntimeConfig& running = model_.config();
    log_info("starting transport node_id=" + std::to_string(running.node_id) +
             " udp=" + std::to_string(running.udp_port) + " tcp=" + std::to_string(running.tcp_port));
    if (transport_) {
        transport_->set_blob_store(&blob_store_);
        const bool started = transport_->start(running, std::move(callbacks));
        log_info(started ? "transport started OK" : "transport start FAILED");
    } else {
        log_info("transport start FAILED");
    }

    // subscribed_ turns true only on a successful subscription, so shutdown unsubscribes only from
    // a subscription that exists.
    if (host_.subscribe_event("theme.changed", &on_theme_changed, this)) subscribed_ = true;
    log_info("murmel initialized");
    return 0;
}

void ChatApp::update(KelvaneHost* raw_host, double dt) {
    (void)raw_host;
    clock_ += dt;

    // The name is applied only while the host table exists. It is then saved, passed to the
    // transport and shown in the header, and any open username dialog is destroyed.
    if (!pending_username_.empty() && host_.table() != nullptr) {
        ChatRuntimeConfig config = model_.config();
        config.username = pending_username_;
        model_.set_config(config);
        pending_username_.clear();
        save_config(host_);
        if (transport_) transport_->update_config(config);
        update_header_texts(host_);
        if (username_dialog_id_ >= 0) {
            host_.destroy_dialog(username_dialog_id_);
            username_dialog_id_ = -1;
            username_input_ = 0;
        }
    }

    if (transport_) transport_->tick(dt);
    model_.expire_typing(clock_);

    // The idle check runs before the repeat check. Take last_activity_ and last_typing_sent_ both
    // at 10.0: at clock 12.0 the start signal is resent (12 - 10 >= 2). At 14.0 the stop is sent
    // (14 - 10 >= 4), even though a repeat would also be due.
    if (typing_active_ != 0) {
        if (clock_ - last_activity_ >= kTypingIdleSeconds) {
            typing_active_ = 0;
            send_typing_stop();
        } else if (clock_ - last_typing_sent_ >= kTypingRepeatSeconds) {
            send_typing_start();
            last_typing_sent_ = clock_;
        }
    }

    prune_trust_prompts();

    if (panel_id_ >= 0) {
        // Only an explicit "closed" answer makes the panel state be forgotten; an empty optional
        // leaves panel_id_ as it is.
        std::optional<int32_t> open = host_.is_panel_open(panel_id_);
        if (open && *open == 0) forget_panel(true);
    }
    if (panel_id_ < 0) return;
    // While the panel is shown, the selected conversation is marked read on every frame before the
    // refresh.
    if (Conversation* selected = model_.selected_conversation()) model_.mark_read(selected->id);
    refresh_panel(host_);
}

// The typing stop is sent while the transport still runs, the draft is saved while the chat store
// is still open, and the configuration is written last.
void ChatApp::shutdown(KelvaneHost* raw_host) {
    (void)raw_host;
    if (subscribed_) host_.unsubscribe_event("theme.changed", this);
    subscribed_ = false;
    if (typing_active_ != 0) {
        typing_active_ = 0;
        send_typing_stop();
    }
    if (transport_) transport_->stop();
    save_selected_draft();
    blob_store_.close();
    chat_store_.close();
    trust_store_.close();
    destroy_trust_prompts();
    image_renderer_.destroy();
    // destroy_panel's result tells forget_panel whether the widgets are gone, and that decides
    // whether the image-card records may be freed.
    if (host_.table() != nullptr && panel_id_ >= 0) forget_panel(host_.destroy_panel(panel_id_));
    save_config(host_);
}

int32_t ChatApp::create_panel(KelvaneHost* raw_host) {
    open_panel(HostApi(raw_host));
    return 0;
}

// The defaults apply only when the host has no "murmel" section; a section that is present
// replaces the whole config. node_id and both ports are overwritten afterwards, so the stored
// configuration can never set them.
void ChatApp::load_config(HostApi host) {
    ChatRuntimeConfig config;
    config.username = default_username();
    config.room = "main";
    if (std::optional<std::string> section = host.get_plugin_config("murmel")) config = read_config_json(section);
    config.node_id = random_node_id();
    config.udp_port = kDiscoveryPort;
    config.tcp_port = kSessionPort;
    model_.set_config(config);
    unknown_peer_policy_ = config.unknown_peer_policy;
}

// Returns silently when the host does not offer set_plugin_config. The section already stored is
// passed to write_config_json so that the new text is built from it.
void ChatApp::save_config(HostApi host) {
    if (!host.offers(&KelvaneHostTable::set_plugin_config)) return;
    std::optional<std::string> existing = host.get_plugin_config("murmel");
    const std::string text = write_config_json(model_.config(), existing);
    // Not read: a refused write keeps the section the host had, and the change
    // still holds for this session.
    (void)host.set_plugin_config(text.c_str(), 1);
}

}  // namespace kelvane::plugin::murmel
