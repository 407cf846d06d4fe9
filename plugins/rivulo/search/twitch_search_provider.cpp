#include "rivulo/search/twitch_search_provider.h"

#include <utility>

#include "rivulo/web/json_string_field.h"
#include "rivulo/web/url_encode.h"

namespace kelvane::plugin::rivulo {

// The login is percent-encoded so that a login from a service answer can never
// add a query or change the path; real logins pass unchanged.
std::string TwitchAddresses::channel_address(std::string_view login) const {
    return https_origin(web) + "/" + url_encode(login);
}

TwitchSearchProvider::TwitchSearchProvider(std::string client_id, std::string app_access_token,
                                           TwitchAddresses addresses, WebClientSettings settings)
    : WebSearchProvider(WebServiceTexts{"Twitch", " from search/channels", "Failed to parse Twitch response"},
                        addresses.api, settings),
      client_id_(std::move(client_id)),
      app_access_token_(std::move(app_access_token)),
      addresses_(std::move(addresses)) {}

std::string TwitchSearchProvider::build_request_path(const SearchRequest& request,
                                                     const std::string& page_token) const {
    std::string path = "/helix/search/channels?query=" + url_encode(request.query);
    path += "&first=" + url_encode("20");
    if (request.live_only) path += "&live_only=true";
    if (!page_token.empty()) path += "&after=" + url_encode(page_token);
    return path;
}

WebHeaders TwitchSearchProvider::request_headers() const {
    return {{"Authorization", "Bearer " + app_access_token_}, {"Client-Id", client_id_}};
}

std::string TwitchSearchProvider::read_page_token(const nlohmann::json& answer) const {
    const auto pagination = answer.find("pagination");
    if (pagination == answer.end() || !pagination->is_object()) return {};
    return json_string_field(*pagination, "cursor");
}

bool TwitchSearchProvider::read_result(const nlohmann::json& entry, SearchResult& result) const {
    result.kind = ProviderKind::twitch;
    result.media_type = MediaType::channel;
    result.id = json_string_field(entry, "id");
    if (result.id.empty()) return false;
    const std::string login = json_string_field(entry, "broadcaster_login");
    if (login.empty()) return false;
    result.uri = addresses_.channel_address(login);
    result.title = json_string_field(entry, "display_name");
    if (result.title.empty()) result.title = login;

    const std::string stream_title = json_string_field(entry, "title");
    const std::string game = json_string_field(entry, "game_name");
    if (!stream_title.empty() && !game.empty()) {
        result.subtitle = stream_title + " - " + game;
    } else {
        result.subtitle = stream_title.empty() ? game : stream_title;
    }
    result.artwork_url = json_string_field(entry, "thumbnail_url");

    const auto live = entry.find("is_live");
    result.is_live = live != entry.end() && live->is_boolean() && live->get<bool>();
    result.badge = result.is_live ? "LIVE" : "OFFLINE";
    result.playable = result.is_live;
    return true;
}

std::string TwitchSearchProvider::service_error_text(const nlohmann::json& body) const {
    return json_string_field(body, "message");
}

bool TwitchSearchProvider::credential_message(int status, std::string& message) const {
    if (status != 401) return false;
    message = "Twitch authentication failed. Check client ID and access token.";
    return true;
}

}  // namespace kelvane::plugin::rivulo
