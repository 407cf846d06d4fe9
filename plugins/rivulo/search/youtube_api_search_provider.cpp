#include "rivulo/search/youtube_api_search_provider.h"

#include <utility>

#include "rivulo/web/json_string_field.h"
#include "rivulo/web/url_encode.h"

namespace kelvane::plugin::rivulo {
namespace {

constexpr const char* field_list =
    "nextPageToken,items(id/videoId,snippet(title,channelTitle,description,liveBroadcastContent,thumbnails/medium/"
    "url))";

// The "error" object of an error body, or null.
const nlohmann::json* error_object(const nlohmann::json& body) {
    if (!body.is_object()) return nullptr;
    const auto it = body.find("error");
    if (it == body.end() || !it->is_object()) return nullptr;
    return &*it;
}

}  // namespace

YouTubeApiSearchProvider::YouTubeApiSearchProvider(std::string api_key, VideoServiceAddresses addresses,
                                                   WebClientSettings settings)
    : WebSearchProvider(WebServiceTexts{"YouTube", " from search.list", "Failed to parse YouTube response"},
                        addresses.api, settings),
      api_key_(std::move(api_key)),
      addresses_(std::move(addresses)) {}

std::string YouTubeApiSearchProvider::build_request_path(const SearchRequest& request,
                                                         const std::string& page_token) const {
    std::string path = "/youtube/v3/search?part=snippet&type=video";
    path += "&maxResults=" + url_encode("20");
    path += "&q=" + url_encode(request.query);
    path += "&key=" + url_encode(api_key_);
    path += "&fields=" + url_encode(field_list);
    if (request.live_only) path += "&eventType=live";
    if (!page_token.empty()) path += "&pageToken=" + url_encode(page_token);
    return path;
}

std::string YouTubeApiSearchProvider::read_page_token(const nlohmann::json& answer) const {
    return json_string_field(answer, "nextPageToken");
}

bool YouTubeApiSearchProvider::read_result(const nlohmann::json& entry, SearchResult& result) const {
    result.kind = ProviderKind::youtube;
    result.media_type = MediaType::video;
    result.is_live = false;
    result.playable = true;
    const auto id = entry.find("id");
    if (id != entry.end() && id->is_object()) result.id = json_string_field(*id, "videoId");
    if (result.id.empty()) return false;
    result.uri = addresses_.watch_address(result.id);

    const auto snippet = entry.find("snippet");
    if (snippet == entry.end() || !snippet->is_object()) return true;
    result.title = json_string_field(*snippet, "title");
    result.subtitle = json_string_field(*snippet, "channelTitle");
    result.description = json_string_field(*snippet, "description");
    const std::string live = json_string_field(*snippet, "liveBroadcastContent");
    if (live == "live") {
        result.is_live = true;
        result.badge = "LIVE";
    } else if (live == "upcoming") {
        result.badge = "UPCOMING";
        result.playable = false;
    } else {
        result.badge = "VIDEO";
    }
    // The thumbnail that the field list asks for is not read: the address
    // built from the id is always there.
    result.artwork_url = addresses_.thumbnail_address(result.id);
    return true;
}

std::string YouTubeApiSearchProvider::service_error_text(const nlohmann::json& body) const {
    const nlohmann::json* error = error_object(body);
    return error == nullptr ? std::string() : json_string_field(*error, "message");
}

bool YouTubeApiSearchProvider::credential_message(int status, std::string& message) const {
    if (status != 401 && status != 403) return false;
    message = "YouTube API request failed. Check API key or quota.";
    return true;
}

// The service names the cause in the first entry of "errors", whatever the
// status it answers with.
bool YouTubeApiSearchProvider::message_from_body(const nlohmann::json& body, SearchError& error) const {
    const nlohmann::json* object = error_object(body);
    if (object == nullptr) return false;
    const auto errors = object->find("errors");
    if (errors == object->end() || !errors->is_array() || errors->empty() || !(*errors)[0].is_object()) {
        return false;
    }
    const std::string reason = json_string_field((*errors)[0], "reason");
    if (reason == "quotaExceeded" || reason == "dailyLimitExceeded") {
        error.message = "YouTube API quota exceeded — try again later";
        error.retryable = false;
        return true;
    }
    if (reason == "keyInvalid" || reason == "forbidden") {
        error.message = "YouTube API key is invalid or restricted";
        error.retryable = false;
        return true;
    }
    return false;
}

}  // namespace kelvane::plugin::rivulo
