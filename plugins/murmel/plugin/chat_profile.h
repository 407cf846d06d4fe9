#pragma once
// This node as the others see it: the configuration section (read at
// start-up, written at shut-down and on a rename; the model holds what is in
// force, and this part alone changes it), the device identity from the host's
// vault with the text the panel shows of it, and the user name the Edit
// dialog sets, applied at the next frame.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "murmel/app/chat_model.h"
#include "murmel/identity/device_identity.h"
#include "murmel/panel/username_dialog.h"
#include "murmel/plugin/chat_shared.h"
#include "murmel/plugin/transport_driver.h"

namespace kelvane::plugin::murmel {

class ChatProfile {
public:
    // The transport is told a new name.
    ChatProfile(ChatShared& shared, ChatModel& model, TransportDriver& transport);
    ChatProfile(const ChatProfile&) = delete;
    ChatProfile& operator=(const ChatProfile&) = delete;

    // Makes the dialog with the log init set.
    void start();
    // The section's values, with a new random node id, into the model; each
    // value it could not use is logged.
    void load_config();
    // Said once at start, by a copy that runs (one that did not start writes
    // nothing at quit): the values of the section murmel could not use, and
    // what it will write in their place at quit.
    void say_unusable_settings() const;
    // After a rename: the section with the name in force.
    void save_config() const;
    // At shut-down: the section with what is in force, and in the log what
    // that write put in place of values the section held.
    void save_config_at_quit() const;
    // The identity from the vault, or the reason there is none said where the
    // user looks; its node id and fingerprint into the model.
    void adopt_identity();

    // The room a pane's saved state names, cleaned like the configuration's.
    void restore_room(const std::string& room);

    // The Edit button: the dialog, holding the name in force.
    void edit_username();
    // Per frame: a name the dialog saved goes to the model, the configuration
    // and the transport, and the dialog closes.
    void apply_pending_username();
    void close_dialog();

    const DeviceIdentity& identity() const { return identity_; }

private:
    // Said once at start when the host's vault forgets the identity at quit.
    void say_if_identity_is_passing() const;
    // The section written into `existing`, handed to the host; the text
    // written, or nothing when the host did not keep it.
    std::optional<std::string> write_section(const std::optional<std::string>& existing) const;

    ChatShared& shared_;
    ChatModel& model_;
    TransportDriver& transport_;
    DeviceIdentity identity_;
    // What load_config found unusable, and what quit writes in its place.
    std::vector<std::string> unusable_;
    std::vector<std::string> replaced_;
    std::string pending_username_;
    std::unique_ptr<UsernameDialog> username_dialog_;
};

}  // namespace kelvane::plugin::murmel
