// ChatApp's life: the parts put together, start-up, the frame step and
// shut-down.
#include "murmel/plugin/chat_app.h"

#include "murmel/panel/message_texts.h"

#include "plugin_support/vault.h"

namespace kelvane::plugin::murmel {
namespace {

int32_t on_theme_changed(KelvaneHost*, const char*, const char*, void*) {
    return 0;
}

}  // namespace

ChatApp::ChatApp(TransportFactory make_transport)
    : running_(shared_),
      stores_(shared_, model_),
      profile_(shared_, model_, transport_),
      trust_(shared_, model_, stores_, transport_),
      typing_(model_, transport_),
      cards_(shared_, model_, stores_),
      composer_(shared_, model_, stores_, typing_, panel_),
      conversations_(shared_, model_, stores_, composer_, cards_, panel_),
      outgoing_(shared_, model_, stores_, transport_, conversations_, panel_),
      files_(shared_, model_, stores_, transport_, cards_, outgoing_, panel_),
      report_handler_(shared_, model_, stores_, ReportTargets{conversations_, outgoing_, cards_, trust_, typing_}),
      pane_state_(model_, profile_, conversations_, composer_, panel_),
      panel_(shared_, panel_actions(),
             [this] { return make_chat_panel_view(model_, composer_.text(), status_note()); }),
      transport_(std::move(make_transport), shared_, model_) {}

ChatPanelActions ChatApp::panel_actions() {
    ChatPanelActions actions;
    actions.edit_username = [this] {
        // A copy that did not start changes nothing on disk: the name, like
        // the rest of the configuration, is the running copy's to change.
        if (started_) profile_.edit_username();
        else running_.say_name_is_changed_in_the_running_copy();
    };
    actions.conversation_chosen = [this](int32_t row) { conversations_.choose_row(row); };
    actions.files_dropped = [this](std::span<const char* const> paths) { files_.attach_files(paths); };
    actions.open_attachment = [this](uint64_t blob_id) { files_.open_attachment(blob_id); };
    actions.composer.changed = [this](std::string_view text) { composer_.take_text(text); };
    actions.composer.attach = [this] { files_.explain_attaching(); };
    actions.composer.paste = [this] { composer_.paste_clipboard(); };
    actions.composer.send = [this] {
        send_composed_message();
        // An emptied draft is written at once, not with the next frame.
        panel_.show_draft(composer_.text());
    };
    return actions;
}

std::string ChatApp::status_note() const {
    // A refused copy opened no store, so only one of the two speaks then.
    std::string note = stores_.loss_note();
    const std::string& claim = running_.note();
    if (!claim.empty()) note += (note.empty() ? "" : kTextSeparator) + claim;
    return note;
}

const char* ChatApp::save_state(int32_t pane) {
    // A copy that did not start hands back what the host gave it: the pane
    // it takes up keeps the state it had.
    if (!started_) return pane_state_.as_given();
    return pane_state_.save(pane);
}

int32_t ChatApp::init(HostApi host) {
    shared_.host = host;
    shared_.log = Logger(host, kLogSource);
    shared_.notices = Notifier(host, "Murmel", NoticeDurations{});
    trust_.start();
    profile_.start();
    profile_.load_config();
    profile_.adopt_identity();
    // A copy refused opens no store and starts no transport: the one that
    // runs keeps them.
    started_ = claim_device();
    if (started_) {
        profile_.say_unusable_settings();
        open_stores();
        start_transport();
    }
    if (host.subscribe_event("theme.changed", &on_theme_changed, this)) subscribed_ = true;
    shared_.log.info("murmel initialized");
    return 0;
}

bool ChatApp::claim_device() {
    // Only a kept identity can run twice: without one, or with one that goes
    // at quit, each start is a device of its own.
    if (profile_.identity().available == 0 || Vault(shared_.host).kept_only_until_quit()) return true;
    const uint64_t node_id = model_.config().node_id;
    return running_.claim(node_id, ChatStore::db_path(node_id));
}

void ChatApp::open_stores() {
    std::string path = ChatStore::db_path(model_.config().node_id);
    // The next start is another device that never shows this history: it
    // goes at quit, as the start-up notice says. A shared database is every
    // device's and stays.
    if (Vault(shared_.host).kept_only_until_quit() && !ChatStore::uses_shared_db())
        path = stores_.passing_history_path(path);
    if (stores_.open_history(path)) {
        const std::vector<ChatMessage> first_page = conversations_.load_stored();
        if (const std::optional<std::string> blob_dir = stores_.open_attachments(path))
            cards_.set_preview_dir(*blob_dir);
        // Previews are looked up only once the attachment store is open.
        conversations_.show_page(first_page);
    }
    stores_.open_trust();
    trust_.note_refused();
    stores_.report_loss();
}

void ChatApp::start_transport() {
    const TransportLoans loans{profile_.identity(), stores_.trust(), trust_.approved_peers(), stores_.blobs()};
    if (transport_.start(loans, report_handler_.log())) outgoing_.resend_unacknowledged();
    // What the start said goes in the log now, before the first frame.
    report_handler_.handle(transport_.take_reports());
}

void ChatApp::update(double dt) {
    typing_.advance(dt);
    profile_.apply_pending_username();
    // What happened in the tick, in order; what handling it sends goes out
    // in the next one.
    report_handler_.handle(transport_.tick(dt));
    typing_.keep();
    trust_.prune();
    if (panel_.still_open()) {
        // The open panel shows the selected conversation: it counts as read.
        conversations_.read_selected();
        panel_.refresh();
    }
}

void ChatApp::send_composed_message() {
    std::optional<ChatMessage> message = composer_.message();
    if (!message) {
        // Send did nothing: the person is told why instead of wondering.
        if (model_.selected_conversation_id() == 0)
            shared_.notices.tell("Not sent: no conversation is selected. Choose a conversation in the list, then Send",
                                 NoticeLevel::warn, 3);
        else shared_.notices.tell("Nothing to send: type a message first", NoticeLevel::info, 2);
        return;
    }
    const uint64_t conversation_id = message->conversation_id;
    if (!outgoing_.send_text(std::move(*message), composer_.text())) return;
    composer_.clear_sent(conversation_id);
    conversations_.scroll_to_end();
}

void ChatApp::shutdown() {
    if (subscribed_) shared_.host.unsubscribe_event("theme.changed", this);
    subscribed_ = false;
    typing_.stop();
    transport_.stop();
    // What the stop ended (transfers under way) is kept before the stores close.
    report_handler_.handle(transport_.take_reports());
    conversations_.keep_for_draft();
    composer_.save_selected();
    stores_.close();
    running_.release();
    trust_.close_all();
    profile_.close_dialog();
    panel_.shut_down();
    // A copy that did not start leaves the section to the one that runs.
    if (started_) profile_.save_config_at_quit();
}

}  // namespace kelvane::plugin::murmel
