// ChatApp's life: start-up (configuration, identity, stores, transport), the
// frame step and shut-down.
#include "murmel/plugin/chat_app.h"

#include "murmel/app/chat_config.h"
#include "murmel/app/message_view.h"
#include "plugin_support/vault.h"

namespace kelvane::plugin::murmel {
namespace {

int32_t on_theme_changed(KelvaneHost*, const char*, const char*, void*) {
    return 0;
}

}  // namespace

ChatApp::ChatApp(TransportFactory make_transport)
    : make_transport_(std::move(make_transport)),
      trust_prompts_(std::make_unique<TrustPrompts>(Logger(), nullptr)),
      username_dialog_(std::make_unique<UsernameDialog>(Logger(), nullptr)) {}

ChatApp::~ChatApp() {
    // The transport goes before the stores it borrows, and the attachment
    // store's statements before the connection they live on.
    transport_.reset();
    blob_store_.close();
    chat_store_.close();
    trust_store_.close();
}

void ChatApp::notify(const std::string& message, const char* level, int32_t duration) const {
    host_.show_notification("Murmel", message.c_str(), level, duration, 0);
}

int32_t ChatApp::init(HostApi host) {
    host_ = host;
    log_ = Logger(host, kLogSource);
    trust_prompts_ = std::make_unique<TrustPrompts>(
        log_, [this](const TrustQuestion& question, TrustState state) { decide_prompt(question, state); });
    username_dialog_ = std::make_unique<UsernameDialog>(
        log_, [this](std::string text) { pending_username_ = sanitize_username(text); });
    load_config();
    adopt_identity();
    open_chat_store();
    open_trust_store();
    report_storage_loss();
    start_transport();
    if (host_.subscribe_event("theme.changed", &on_theme_changed, this)) subscribed_ = true;
    log_.info("murmel initialized");
    return 0;
}

void ChatApp::load_config() {
    ChatRuntimeConfig config;
    config.username = default_username();
    config.room = "main";
    if (std::optional<std::string> section = host_.get_plugin_config(kLogSource)) {
        config = read_config_json(section, [this](const std::string& line) { log_.warn(line); });
    }
    config.node_id = random_node_id();
    config.udp_port = kDiscoveryPort;
    config.tcp_port = kSessionPort;
    model_.set_config(config);
    unknown_peer_policy_ = config.unknown_peer_policy;
}

void ChatApp::save_config() const {
    if (!host_.offers(&KelvaneHostTable::set_plugin_config)) return;
    const std::optional<std::string> existing = host_.get_plugin_config(kLogSource);
    const std::string text = write_config_json(model_.config(), existing);
    // Not read: a refused write keeps the section the host had, and the
    // change still holds for this session.
    (void)host_.set_plugin_config(text.c_str(), 1);
}

void ChatApp::adopt_identity() {
    // Only whether an identity is there matters: init says why in the log.
    (void)identity_.init(host_);
    ChatRuntimeConfig config = model_.config();
    if (identity_.available != 0) {
        config.node_id = identity_.node_id;
        config.fingerprint = identity_.short_fingerprint();
        log_.info("Identity: " + config.fingerprint);
    } else {
        config.fingerprint.clear();
        log_.info("Identity: unavailable (using fallback node_id)");
        // Without it every session fails and history goes under a passing id:
        // a broken vault is said where the user looks, not only in the log.
        // The host's reason says what is wrong with the vault and, where it
        // knows, how to mend it.
        if (!identity_.problem.empty()) {
            const std::string text = "No device identity: " + identity_.problem +
                                     ". Peers cannot verify this device and its history is kept under a passing id. "
                                     "Once the vault can be read, start murmel again.";
            log_.error(text);
            notify(text, "error", 10);
        }
    }
    model_.set_config(config);
    model_.set_identity(identity_.available != 0, identity_.short_fingerprint());
    say_if_identity_is_passing();
}

void ChatApp::say_if_identity_is_passing() const {
    // The history is kept under the identity's node id: a vault that forgets
    // the identity at quit makes the next start a new device with an empty
    // history, which nothing else would show.
    if (identity_.available == 0 || !Vault(host_).kept_only_until_quit()) return;
    const std::string text =
        "This run's device identity and chat history last only until quit: the host keeps its vault in memory "
        "(it was started without a profile), so the next start is a new device with an empty history. "
        "Start the host with a profile to keep them.";
    log_.warn(text);
    notify(text, "warn", 10);
}

void ChatApp::start_transport() {
    transport_.reset();
    signer_ = std::make_unique<IdentitySigner>(identity_, host_);
    if (make_transport_) transport_ = make_transport_();
    if (transport_) {
        transport_->set_identity(&identity_, signer_.get());
        transport_->set_trust_store(&trust_store_);
        transport_->set_approved_peers(&approved_peers_);
    }
    TransportCallbacks callbacks = make_callbacks();
    const ChatRuntimeConfig& running = model_.config();
    // The ports come after the start: the TCP one is whichever the system gave.
    log_.info("starting transport node_id=" + std::to_string(running.node_id));
    if (!transport_) {
        log_.info("transport start FAILED: no memory for the transport");
        return;
    }
    transport_->set_blob_store(&blob_store_);
    const bool started = transport_->start(running, std::move(callbacks));
    log_.info(transport_start_line(started, transport_->open_ports()));
    // A port that cannot be had leaves an empty peer list and nothing else to see.
    const std::vector<std::string> problems = transport_->start_problems();
    std::string said;
    for (const std::string& problem : problems) {
        log_.error(problem);
        said += (said.empty() ? "" : "\n") + problem;
    }
    if (!said.empty()) notify(said, "error", 10);
    if (started) resend_unacknowledged();
}

std::string ChatApp::transport_start_line(bool started, TransportPorts ports) {
    if (!started) return "transport start FAILED: no TCP port to listen on";
    const std::string listening = "listening on TCP port " + std::to_string(ports.listening);
    if (ports.discovery == 0) return "transport started without discovery (no UDP port to find peers on); " + listening;
    return "transport started OK: finding peers on UDP port " + std::to_string(ports.discovery) + ", " + listening;
}

TransportCallbacks ChatApp::make_callbacks() {
    TransportCallbacks callbacks;
    callbacks.on_message = [this](ChatMessage message) { on_transport_message(std::move(message)); };
    callbacks.on_event = [this](const TransportEvent& event) { on_transport_event(event); };
    callbacks.on_peers = [this](const std::vector<PeerInfo>& peers) { on_peer_list(peers); };
    callbacks.on_log = [this](const std::string& line) { log_.info(line); };
    return callbacks;
}

void ChatApp::update(double dt) {
    clock_ += dt;
    apply_pending_username();
    if (transport_) transport_->tick(dt);
    model_.expire_typing(clock_);
    keep_typing_notice();
    trust_prompts_->prune();
    forget_closed_panel();
    if (!panel_) return;
    if (Conversation* selected = model_.selected_conversation()) model_.mark_read(selected->id);
    refresh_panel();
}

void ChatApp::apply_pending_username() {
    if (pending_username_.empty() || host_.table() == nullptr) return;
    ChatRuntimeConfig config = model_.config();
    config.username = pending_username_;
    model_.set_config(config);
    pending_username_.clear();
    save_config();
    if (transport_) transport_->update_config(config);
    username_dialog_->close();
}

void ChatApp::keep_typing_notice() {
    if (!typing_active_) return;
    if (clock_ - last_activity_ >= kTypingIdleSeconds) {
        typing_active_ = false;
        send_typing_stop();
    } else if (clock_ - last_typing_sent_ >= kTypingRepeatSeconds) {
        send_typing_start();
        last_typing_sent_ = clock_;
    }
}

void ChatApp::shutdown() {
    if (subscribed_) host_.unsubscribe_event("theme.changed", this);
    subscribed_ = false;
    if (typing_active_) {
        typing_active_ = false;
        send_typing_stop();
    }
    if (transport_) transport_->stop();
    save_selected_draft();
    blob_store_.close();
    chat_store_.close();
    trust_store_.close();
    trust_prompts_->close_all();
    prompted_peers_.clear();
    username_dialog_->close();
    image_renderer_.destroy();
    if (panel_ && host_.table() != nullptr) close_panel();
    save_config();
}

}  // namespace kelvane::plugin::murmel
