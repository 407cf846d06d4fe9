/*
 * Supplies SoundCloud's track search to a web search base: the request path, the next-page link,
 * one track result per entry, the error text of an answer and the wording for 401 and 403. A first
 * page is a fixed /search/tracks query with the client id and a limit of 20; a later page reuses
 * the path of the link the previous answer gave.
 */
#include "rivulo/search/soundcloud_search_provider.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "plugin_support/json_members.h"
#include "rivulo/web/json_string_field.h"
#include "rivulo/web/url_encode.h"

namespace kelvane::plugin::rivulo {
namespace {

// A JSON integer above 0 as a signed 64-bit value, in decimal; empty otherwise.
std::string positive_id(const nlohmann::json& entry) {
    const std::optional<int64_t> id = json_members::integer_member<int64_t>(entry, "id");
    // Zero, negative, missing or non-integer ids all give an empty string, which read_result
    // treats as a reject.
    return id && *id > 0 ? std::to_string(*id) : std::string();
}

}  // namespace

SoundCloudSearchProvider::SoundCloudSearchProvider(std::string client_id, ServiceBase api, WebClientSettings settings)
    : WebSearchProvider(WebServiceTexts{"SoundCloud", " from search/tracks", "Failed to parse SoundCloud response"},
                        std::move(api), settings),
      client_id_(std::move(client_id)) {}

std::string SoundCloudSearchProvider::build_request_path(const SearchRequest& request,
                                                         const std::string& page_token) const {
    // A later page takes the previous answer's next_href as the token; nothing is appended, so it
    // keeps exactly the parameters of that link.
    if (!page_token.empty()) return next_href_path(page_token);
    std::string path = "/search/tracks?q=" + url_encode(request.query);
    path += "&client_id=" + url_encode(client_id_);
    path += "&limit=" + url_encode("20");
    path += "&access=playable";
    path += "&linked_partitioning=true";
    return path;
}

std::string SoundCloudSearchProvider::next_href_path(std::string_view next_href) {
    if (next_href.size() < 3) return std::string(next_href);
    const auto scheme_end = next_href.find("://");
    if (scheme_end == std::string_view::npos) return std::string(next_href);
    const auto host_start = scheme_end + 3;
    // A link that ends at the host, or whose host has no slash after it, gives the root path.
    if (host_start >= next_href.size()) return "/";
    const auto path_start = next_href.find('/', host_start);
    if (path_start == std::string_view::npos) return "/";
    return std::string(next_href.substr(path_start));
}

std::string SoundCloudSearchProvider::read_page_token(const nlohmann::json& answer) const {
    return json_string_field(answer, "next_href");
}

bool SoundCloudSearchProvider::read_result(const nlohmann::json& entry, SearchResult& result) const {
    result.kind = ProviderKind::soundcloud;
    result.media_type = MediaType::track;
    result.is_live = false;
    result.playable = true;
    result.id = positive_id(entry);
    // Entries with no positive id or no permalink_url are rejected; the permalink is what playback
    // receives.
    if (result.id.empty()) return false;
    result.uri = json_string_field(entry, "permalink_url");
    if (result.uri.empty()) return false;
    result.title = json_string_field(entry, "title");
    if (result.title.empty()) result.title = "Untitled";
    const auto user = entry.find("user");
    // A missing or non-object user leaves subtitle untouched.
    if (user != entry.end() && user->is_object()) result.subtitle = json_string_field(*user, "username");
    result.description = json_string_field(entry, "genre");
    result.artwork_url = json_string_field(entry, "artwork_url");
    result.badge = "TRACK";
    return true;
}

// The first entry of "errors" when that list is not empty (its text may be
// missing); otherwise a plain "error" text.
std::string SoundCloudSearchProvider::service_error_text(const nlohmann::json& body) const {
    const auto errors = body.find("errors");
    if (errors != body.end() && errors->is_array()) {
        // Only the first entry counts; an empty list falls through to "error".
        for (const auto& first : *errors) return json_string_field(first, "error_message");
    }
    return json_string_field(body, "error");
}

bool SoundCloudSearchProvider::credential_message(int status, std::string& message) const {
    // Only 401 and 403 get fixed wording; any other status returns false and leaves message as it
    // was.
    if (status == 401) {
        message = "SoundCloud authentication failed. Check client ID configuration.";
        return true;
    }
    if (status == 403) {
        message = "SoundCloud access denied. Client ID may be invalid or revoked.";
        return true;
    }
    return false;
}

}  // namespace kelvane::plugin::rivulo
