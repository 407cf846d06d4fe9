/*
 * Implements the credential commands on top of the vault wrappers. A set command reads the
 * clipboard secret and stores it; a clear command deletes the key. On success, each asks
 * apply_credential_now what uses the key now, then tells the person. A failure, or a key that was
 * never set, is reported both in the plug-in log and as a host notice, and the command stops
 * there. The status command queries all four keys and reports each one.
 */
#include "rivulo/plugin/credential_commands.h"

#include <string>

#include "plugin_support/vault.h"
#include "rivulo/model/plugin_log.h"
#include "rivulo/plugin/clipboard_text.h"
#include "rivulo/plugin/plugin_commands.h"

namespace kelvane::plugin::rivulo {
namespace {

// "configured", "not set", or "vault error: " and the vault's text.
std::string presence_text(const CredentialPresence& p) {
    // Any status other than 1 or 0 is shown as a vault error, followed by the text captured when
    // the presence was queried.
    if (p.status == 1) return "configured";
    if (p.status == 0) return "not set";
    return "vault error: " + p.vault_error;
}

// An empty error text becomes a fixed phrase, so the notice never ends on a bare colon.
std::string or_unknown(const std::string& why) {
    return why.empty() ? std::string("the vault gave no reason") : why;
}

}  // namespace

bool store_credential_from_clipboard(HostApi host, CredentialKey key) {
    const Logger log = plugin_logger(host);
    const char* name = credential_key_name(key);
    const std::string the = std::string("the ") + credential_plain_name(key);
    std::string value = clipboard_secret(host);
    // A clipboard holding only whitespace or only a pair of quotes also ends up empty here,
    // because '""' trims to '""' and then strips to nothing.
    if (value.empty()) {
        log.warnf("set_%s: clipboard is empty or whitespace-only", name);
        plugin_notifier(host).tell("Nothing stored for " + the + ": the clipboard is empty. Copy the value first",
                                   NoticeLevel::warn);
        return false;
    }
    const bool stored = vault_store_credential(host, key, value);
    // The value is wiped right after the store, whatever the result, and before any error text is
    // fetched.
    wipe_text(value);
    if (stored) return true;
    // Read right after the failed store, so the text describes this call.
    const std::string why = vault_error_text(host);
    log.errorf("Failed to store %s: %s", name, why.c_str());
    plugin_notifier(host).tell("Could not store " + the + ": " + or_unknown(why), NoticeLevel::error);
    return false;
}

bool delete_credential(HostApi host, CredentialKey key) {
    const Logger log = plugin_logger(host);
    const char* name = credential_key_name(key);
    // 1 means deleted and 0 means not set; anything else is an error, including -1 when the host
    // lacks vault_delete.
    const int32_t deleted = vault_delete_credential_status(host, key);
    if (deleted == 1) return true;
    // A key that was never set is already what the person asked for.
    if (deleted == 0) {
        log.infof("Credential %s was not set; nothing to clear", name);
        plugin_notifier(host).tell("The " + std::string(credential_plain_name(key)) + " was not set: nothing to clear",
                                   NoticeLevel::info);
        // Returns false, so neither the apply step nor the "cleared" notice follows this info
        // notice.
        return false;
    }
    const std::string why = vault_error_text(host);
    log.errorf("Failed to clear %s: %s", name, why.c_str());
    plugin_notifier(host).tell(
        "Could not clear the " + std::string(credential_plain_name(key)) + ": " + or_unknown(why), NoticeLevel::error);
    return false;
}

void tell_credential_stored(HostApi host, CredentialKey key, const std::string& now) {
    const char* name = credential_key_name(key);
    // An empty `now` means nothing picked up the key, so the log line says it applies after a
    // reopen or restart.
    if (now.empty()) plugin_logger(host).infof("Credential stored: %s. Reopen panel or restart to apply.", name);
    else plugin_logger(host).infof("Credential stored: %s; %s", name, now.c_str());
    // stored_credential_effect adds the in-memory vault warning when needed; the cleared notice
    // below uses `now` or a fixed phrase instead.
    plugin_notifier(host).tell(std::string("Stored the ") + credential_plain_name(key) +
                                   " in the vault: " + stored_credential_effect(host, now),
                               NoticeLevel::info);
}

void tell_credential_cleared(HostApi host, CredentialKey key, const std::string& now) {
    const char* name = credential_key_name(key);
    if (now.empty()) plugin_logger(host).infof("Credential cleared: %s. Reopen panel or restart to apply.", name);
    else plugin_logger(host).infof("Credential cleared: %s; %s", name, now.c_str());
    plugin_notifier(host).tell(std::string("Cleared the ") + credential_plain_name(key) + " from the vault: " +
                                   (now.empty() ? std::string("it applies when rivulo starts again") : now),
                               NoticeLevel::info);
}

void set_credential_from_clipboard(HostApi host, CredentialKey key) {
    // The credential is put to use only after a successful store, so a failed or empty set applies
    // nothing and adds no second notice.
    if (store_credential_from_clipboard(host, key)) tell_credential_stored(host, key, apply_credential_now(key));
}

void clear_credential(HostApi host, CredentialKey key) {
    // The same order for deletion: a key that was not set, or a vault error, skips the apply step
    // and the "cleared" notice.
    if (delete_credential(host, key)) tell_credential_cleared(host, key, apply_credential_now(key));
}

// Each command binds one key to the shared set or clear path.
void cmd_set_youtube_api_key(HostApi host) {
    set_credential_from_clipboard(host, CredentialKey::youtube_api_key);
}
void cmd_set_twitch_client_id(HostApi host) {
    set_credential_from_clipboard(host, CredentialKey::twitch_client_id);
}
void cmd_set_twitch_app_access_token(HostApi host) {
    set_credential_from_clipboard(host, CredentialKey::twitch_app_access_token);
}
void cmd_set_soundcloud_client_id(HostApi host) {
    set_credential_from_clipboard(host, CredentialKey::soundcloud_client_id);
}
void cmd_clear_youtube_api_key(HostApi host) {
    clear_credential(host, CredentialKey::youtube_api_key);
}
void cmd_clear_twitch_client_id(HostApi host) {
    clear_credential(host, CredentialKey::twitch_client_id);
}
void cmd_clear_twitch_app_access_token(HostApi host) {
    clear_credential(host, CredentialKey::twitch_app_access_token);
}
void cmd_clear_soundcloud_client_id(HostApi host) {
    clear_credential(host, CredentialKey::soundcloud_client_id);
}

void cmd_credentials_status(HostApi host) {
    // All four are asked before anything is logged.
    const CredentialPresence youtube = query_credential_presence(host, CredentialKey::youtube_api_key);
    const CredentialPresence twitch_id = query_credential_presence(host, CredentialKey::twitch_client_id);
    const CredentialPresence twitch_token = query_credential_presence(host, CredentialKey::twitch_app_access_token);
    const CredentialPresence soundcloud = query_credential_presence(host, CredentialKey::soundcloud_client_id);

    const Logger log = plugin_logger(host);
    log.infof("YouTube: %s", presence_text(youtube).c_str());
    log.infof("Twitch: client_id=%s, app_token=%s (provider: %s)", presence_text(twitch_id).c_str(),
              presence_text(twitch_token).c_str(),
              twitch_id.status == 1 && twitch_token.status == 1 ? "ready" : "not ready");
    log.infof("SoundCloud: %s", presence_text(soundcloud).c_str());
    plugin_notifier(host).tell("YouTube API key: " + presence_text(youtube) + ". Twitch: client id " +
                                   presence_text(twitch_id) + ", app token " + presence_text(twitch_token) +
                                   ". SoundCloud client id: " + presence_text(soundcloud),
                               NoticeLevel::info);
}

}  // namespace kelvane::plugin::rivulo
