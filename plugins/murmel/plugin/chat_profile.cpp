#include "murmel/plugin/chat_profile.h"

#include "murmel/app/chat_config.h"
#include "murmel/protocol/peer_names.h"
#include "plugin_support/vault.h"

namespace kelvane::plugin::murmel {

ChatProfile::ChatProfile(ChatShared& shared, ChatModel& model, TransportDriver& transport)
    : shared_(shared),
      model_(model),
      transport_(transport),
      username_dialog_(std::make_unique<UsernameDialog>(Logger(), nullptr)) {}

void ChatProfile::start() {
    username_dialog_ = std::make_unique<UsernameDialog>(shared_.log, [this](std::string text) {
        CleanedUsername cleaned = clean_username(text);
        pending_username_ = std::move(cleaned.name);
        // A name with nothing left in it becomes the default one: said, so
        // that the person does not take the old name for kept or wonder
        // where this one came from.
        if (clean_peer_text(text).find_first_not_of(" \t") == std::string::npos) {
            shared_.notices.tell("The name was empty, so murmel uses \"" + pending_username_ +
                                     "\" (the computer's name, else Kelvane). To choose another, type it in Edit",
                                 NoticeLevel::info, 5);
        } else if (cleaned.cut) {
            // The end of the name is gone without a word otherwise, and the
            // header then shows a name the person never typed.
            shared_.notices.tell("The name was cut to \"" + pending_username_ + "\": a name may have at most " +
                                     std::to_string(kMaxUsernameBytes) +
                                     " bytes (a letter outside plain ASCII takes 2 to 4). To choose a shorter one, "
                                     "type it in Edit",
                                 NoticeLevel::info, 5);
        }
    });
}

void ChatProfile::load_config() {
    ChatRuntimeConfig config;
    config.username = default_username();
    config.room = "main";
    unusable_.clear();
    const std::optional<std::string> section = shared_.host.get_plugin_config(kLogSource);
    if (section) {
        config = read_config_json(section, [&](const std::string& line) {
            shared_.log.warn(line);
            unusable_.push_back(line);
        });
    }
    config.node_id = random_node_id();
    config.udp_port = kDiscoveryPort;
    config.tcp_port = kSessionPort;
    model_.set_config(config);
    replaced_ = unusable_.empty() ? std::vector<std::string>() : settings_replaced(config, section);
}

void ChatProfile::say_unusable_settings() const {
    if (unusable_.empty()) return;
    // The log alone is read by few, and at quit the section is written with
    // what murmel used: a value it could not use is gone from the section
    // then, without a word, unless it is said now.
    std::string text;
    for (const std::string& line : unusable_) text += line + ". ";
    if (!replaced_.empty()) {
        text += "At quit murmel writes into its section ";
        for (size_t i = 0; i < replaced_.size(); ++i) text += (i == 0 ? "" : "; ") + replaced_[i];
        text += ". ";
    }
    text += "To change a setting, edit the \"murmel\" section of the host's configuration after quitting";
    shared_.notices.tell(text, NoticeLevel::warn, 10);
}

void ChatProfile::save_config() const {
    const HostApi& host = shared_.host;
    if (!host.offers(&KelvaneHostTable::set_plugin_config)) return;
    // Not read: the host says why it refused one.
    (void)write_section(host.get_plugin_config(kLogSource));
}

void ChatProfile::save_config_at_quit() const {
    const HostApi& host = shared_.host;
    if (!host.offers(&KelvaneHostTable::set_plugin_config)) return;
    const std::optional<std::string> existing = host.get_plugin_config(kLogSource);
    const std::vector<std::string> replaced = settings_replaced(model_.config(), existing);
    const std::optional<std::string> written = write_section(existing);
    if (!written) return;
    if (replaced.empty()) {
        // A section that gained keys (the name in force, on a first start)
        // is said; one written as it was is not.
        if (written != existing) shared_.log.info("Configuration section written at quit: " + *written);
        return;
    }
    // Nobody asked for this write: what it put in place of what the section
    // held is a warning, which reaches the terminal, the last place the
    // person looks at quit.
    std::string line = "Configuration section written at quit: ";
    for (size_t i = 0; i < replaced.size(); ++i) line += (i == 0 ? "" : "; ") + replaced[i];
    shared_.log.warn(line);
}

std::optional<std::string> ChatProfile::write_section(const std::optional<std::string>& existing) const {
    std::string text = write_config_json(model_.config(), existing);
    // A refused write keeps the section the host had, and the change still
    // holds for this session; the host says why it refused.
    const std::optional<int32_t> result = shared_.host.set_plugin_config(text.c_str(), 1);
    if (result && *result != 0) return text;
    return std::nullopt;
}

void ChatProfile::adopt_identity() {
    // Only whether an identity is there matters: init says why in the log.
    (void)identity_.init(shared_.host);
    ChatRuntimeConfig config = model_.config();
    if (identity_.available != 0) {
        config.node_id = identity_.node_id;
        config.fingerprint = identity_.short_fingerprint();
        shared_.log.info("Identity: " + config.fingerprint);
    } else {
        config.fingerprint.clear();
        shared_.log.info("Identity: unavailable (using fallback node_id)");
        // Without it every session fails and history goes under a passing id:
        // a broken vault is said where the user looks, not only in the log.
        // The host's reason says what is wrong with the vault and, where it
        // knows, how to mend it.
        if (!identity_.problem.empty()) {
            const std::string text = "No device identity: " + identity_.problem +
                                     ". Peers cannot verify this device and its history is kept under a passing id. " +
                                     identity_.remedy;
            shared_.log.error(text);
            shared_.notices.tell(text, NoticeLevel::error, 10);
        }
    }
    model_.set_config(config);
    if (identity_.available == 0 && !identity_.problem.empty()) {
        // The notification goes after a few seconds; the panel says it for
        // as long as it holds, where the fingerprint would otherwise stand.
        model_.set_identity(false, "No session can start: " + identity_.problem);
    } else {
        model_.set_identity(identity_.available != 0, identity_.short_fingerprint());
    }
    say_if_identity_is_passing();
}

void ChatProfile::say_if_identity_is_passing() const {
    // The history is kept under the identity's node id: a vault that forgets
    // the identity at quit makes the next start a new device with an empty
    // history, which nothing else would show.
    if (identity_.available == 0 || !Vault(shared_.host).kept_only_until_quit()) return;
    const std::string text =
        "This run's device identity and chat history last only until quit: the host keeps its vault in memory "
        "(it was started without a profile), so the next start is a new device with an empty history. "
        "Start the host with a profile to keep them.";
    shared_.log.warn(text);
    shared_.notices.tell(text, NoticeLevel::warn, 10);
}

void ChatProfile::restore_room(const std::string& room) {
    ChatRuntimeConfig config = model_.config();
    config.room = clean_room_name(room);
    model_.set_config(config);
}

void ChatProfile::edit_username() {
    username_dialog_->open(model_.config().username);
}

void ChatProfile::apply_pending_username() {
    if (pending_username_.empty() || shared_.host.table() == nullptr) return;
    ChatRuntimeConfig config = model_.config();
    config.username = pending_username_;
    model_.set_config(config);
    pending_username_.clear();
    save_config();
    if (LanTransport* transport = transport_.get()) transport->update_config(config);
    username_dialog_->close();
}

void ChatProfile::close_dialog() {
    username_dialog_->close();
}

}  // namespace kelvane::plugin::murmel
