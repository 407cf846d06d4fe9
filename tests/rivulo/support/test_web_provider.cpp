/*
 * Implements the hooks that the shared web search frame calls for the Test service. It builds the
 * request path with every caller-supplied value percent-encoded, and reads the page token and the
 * error text from string members. It maps each list entry to a playable track result and treats
 * only statuses 401 and 403 as credential failures.
 */
#include "tests/rivulo/support/test_web_provider.h"

#include "rivulo/web/json_string_field.h"
#include "rivulo/web/url_encode.h"

namespace rivulo_testkit {

using namespace kelvane::plugin::rivulo;

TestWebProvider::TestWebProvider(ServiceBase api, std::string key, WebClientSettings settings)
    : WebSearchProvider(WebServiceTexts{"Test", " from test/search", "Failed to parse Test response"}, std::move(api),
                        settings),
      key_(std::move(key)) {}

std::string TestWebProvider::build_request_path(const SearchRequest& request, const std::string& page_token) const {
    // The key is encoded as well as the query, so a key holding "&" or "=" cannot add parameters
    // of its own.
    std::string path = "/search?q=" + url_encode(request.query) + "&key=" + url_encode(key_);
    if (request.live_only) path += "&live=1";
    // An empty token asks for the first page, so no page parameter is sent.
    if (!page_token.empty()) path += "&page=" + url_encode(page_token);
    return path;
}

std::string TestWebProvider::read_page_token(const nlohmann::json& answer) const {
    return json_string_field(answer, "next");
}

bool TestWebProvider::read_result(const nlohmann::json& entry, SearchResult& result) const {
    result.kind = ProviderKind::soundcloud;
    result.media_type = MediaType::track;
    result.playable = true;
    result.id = json_string_field(entry, "id");
    result.title = json_string_field(entry, "title");
    // json_string_field gives an empty text for a missing or non-string "id", so such an entry
    // reports false even though the other fields were filled.
    return !result.id.empty();
}

std::string TestWebProvider::service_error_text(const nlohmann::json& body) const {
    return json_string_field(body, "message");
}

bool TestWebProvider::credential_message(int status, std::string& message) const {
    // Any other status returns false and leaves message as it was.
    if (status != 401 && status != 403) return false;
    message = "Test credentials rejected";
    return true;
}

}  // namespace rivulo_testkit
