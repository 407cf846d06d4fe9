/*
 * Gets a Twitch app access token through the client-credentials grant and stores it in the vault.
 * cmd_fetch_twitch_app_token takes the client id from the vault and the secret from the clipboard.
 * It then calls fetch_twitch_app_token against twitch_token_endpoint() and reports the outcome
 * through the log and a notice. Along the way, the id, secret, form body, reply body and token are
 * wiped with wipe_text once they are no longer needed.
 */
#include "rivulo/plugin/twitch_token.h"

#include <httplib.h>

#include <chrono>

#include "plugin_support/vault.h"
#include "rivulo/model/plugin_log.h"
#include "rivulo/playback/failure_causes.h"
#include "rivulo/plugin/clipboard_text.h"
#include "rivulo/plugin/credential_vault.h"
#include "rivulo/plugin/plugin_commands.h"
#include "rivulo/plugin/service_overrides.h"
#include "rivulo/web/access_token_reply.h"
#include "rivulo/web/url_encode.h"

namespace kelvane::plugin::rivulo {
namespace {

// Connecting and reading each give up after 10 seconds, so an unreachable endpoint ends in the
// !result branch instead of blocking indefinitely.
constexpr auto kConnectionTimeout = std::chrono::seconds(10);
constexpr auto kReadTimeout = std::chrono::seconds(10);

void set_error(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

// Stores the token of a 200 answer; false with the reason otherwise.
[[nodiscard]] bool store_token_from(HostApi host, const std::string& body, std::string* error) {
    std::string token;
    // Only the token case goes on to the vault; a malformed reply and an empty token each stop
    // here with their own message.
    switch (read_access_token(body, token)) {
        case TokenReply::malformed:
            set_error(error, "Unexpected response format from Twitch");
            return false;
        case TokenReply::empty:
            set_error(error, "Twitch returned empty access_token");
            return false;
        case TokenReply::token:
            break;
    }
    const bool stored = vault_store_credential(host, CredentialKey::twitch_app_access_token, token);
    // Wiped before the store result is checked, so the local copy is cleared on both the success
    // and the failure path.
    wipe_text(token);
    if (!stored) {
        set_error(error, "Failed to store token in vault: " + vault_error_text(host));
        return false;
    }
    return true;
}

}  // namespace

ServiceBase twitch_token_endpoint() {
    // The overrides are read again on every call, so a changed KELVANE_RIVULO_TWITCH takes effect
    // at the next fetch. An invalid value falls back to id.twitch.tv:443 without reporting,
    // because no problem list is passed.
    return read_service_overrides().twitch.value_or(ServiceBase{"id.twitch.tv", 443});
}

bool fetch_twitch_app_token(HostApi host, const std::string& client_id, const std::string& client_secret,
                            std::string* error, const ServiceBase& endpoint) {
    httplib::SSLClient client(endpoint.host, endpoint.port);
    client.set_connection_timeout(kConnectionTimeout);
    client.set_read_timeout(kReadTimeout);

    // Percent-encoded: an "&", "+" or "=" in the secret would otherwise
    // split or change the form's fields.
    std::string id_field = url_encode(client_id);
    std::string secret_field = url_encode(client_secret);
    std::string body = "client_id=" + id_field + "&client_secret=" + secret_field + "&grant_type=client_credentials";
    wipe_text(id_field);
    wipe_text(secret_field);
    // The body is wiped right after the request returns, whether or not it succeeded.
    auto result = client.Post("/oauth2/token", body, "application/x-www-form-urlencoded");
    wipe_text(body);

    // No result means there was no HTTP reply at all; the message names the origin tried and
    // httplib's error.
    if (!result) {
        set_error(error, "HTTP request failed: " +
                             connect_failure_text(https_origin(endpoint), httplib::to_string(result.error())));
        return false;
    }
    // Any status other than 200 is reported as a credential problem; the reply body is wiped
    // without being read.
    if (result->status != 200) {
        set_error(error, "Twitch returned HTTP " + std::to_string(result->status) +
                             ". Check your client_id and client_secret.");
        wipe_text(result->body);
        return false;
    }
    const bool stored = store_token_from(host, result->body, error);
    wipe_text(result->body);
    return stored;
}

void cmd_fetch_twitch_app_token(HostApi host) {
    const Logger log = plugin_logger(host);
    std::string client_id;
    // Only a lookup returning exactly 1 with a non-empty id counts as stored.
    if (vault_get_credential(host, CredentialKey::twitch_client_id, &client_id) != 1 || client_id.empty()) {
        wipe_text(client_id);
        log.error(
            "fetch_twitch_app_token: twitch_client_id not in vault. Set it first with rivulo.set_twitch_client_id");
        plugin_notifier(host).tell(
            "No Twitch app token fetched: no Twitch client id is stored. Set it first with "
            "rivulo.set_twitch_client_id",
            NoticeLevel::warn);
        return;
    }
    // The secret is taken from the clipboard, never from the vault.
    std::string secret = clipboard_secret(host);
    if (secret.empty()) {
        wipe_text(client_id);
        log.error("fetch_twitch_app_token: clipboard is empty. Copy your Twitch client secret to clipboard first.");
        plugin_notifier(host).tell(
            "No Twitch app token fetched: the clipboard is empty. Copy your Twitch client secret first",
            NoticeLevel::warn);
        return;
    }
    log.info("Fetching Twitch app access token...");
    std::string error;
    const bool stored = fetch_twitch_app_token(host, client_id, secret, &error, twitch_token_endpoint());
    wipe_text(secret);
    wipe_text(client_id);
    if (stored) {
        // An empty answer from apply_credential_now produces the log line asking for a reopen or
        // restart; otherwise the log states what the Twitch search now does.
        const std::string now = apply_credential_now(CredentialKey::twitch_app_access_token);
        if (now.empty()) log.info("Twitch app access token stored. Reopen panel or restart to apply.");
        else log.infof("Twitch app access token stored; %s", now.c_str());
        plugin_notifier(host).tell("Twitch app token fetched and stored: " + stored_credential_effect(host, now),
                                   NoticeLevel::info);
    } else {
        log.errorf("fetch_twitch_app_token: %s", error.c_str());
        plugin_notifier(host).tell("Could not fetch a Twitch app token: " + error, NoticeLevel::error);
    }
}

}  // namespace kelvane::plugin::rivulo
