// The web services' answers as rivulo reads them: one status line, then the
// body. The same answer goes to the video, live-stream and audio-track search
// providers (a result page for a 200, the error mapping otherwise) and to the
// reading of the live-stream service's token answer. No error text may carry
// a provider's secrets, however the service echoes them.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz/support/fuzz_text.h"
#include "rivulo/search/soundcloud_search_provider.h"
#include "rivulo/search/twitch_search_provider.h"
#include "rivulo/search/youtube_api_search_provider.h"
#include "rivulo/web/access_token_reply.h"
#include "rivulo/web/service_base.h"
#include "rivulo/web/url_encode.h"

using namespace kelvane::plugin::rivulo;

namespace {

// Secrets with bytes that percent-encoding changes, so both forms count.
const std::string kApiKey = "AIzaSyFuzz+Key/0=";
const std::string kClientId = "fuzzclient id&1";
const std::string kAppToken = "app:token+9";

using kelvane::fuzz::fail;

bool holds(const std::string& text, const std::string& secret) {
    return text.find(secret) != std::string::npos || text.find(url_encode(secret)) != std::string::npos;
}

void check_error(const WebSearchProvider& provider, const SearchError& error,
                 std::initializer_list<const std::string*> secrets) {
    if (error.provider != provider.name() || error.message.empty()) fail("an error without provider or message");
    for (const std::string* secret : secrets) {
        if (holds(error.message, *secret) || holds(error.detail, *secret)) fail("a secret in an error text");
    }
}

// The answer through one provider; the results must satisfy `check`.
template <class Check>
void read_answer(const WebSearchProvider& provider, int status, const std::string& body,
                 std::initializer_list<const std::string*> secrets, Check&& check) {
    SearchPage page;
    SearchError error;
    const bool ok = provider.parse_response(status, body, page, error);
    const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    if (ok != (status == 200 && parsed.is_object())) fail("success does not follow status and body");
    if (!ok) {
        check_error(provider, error, secrets);
        return;
    }
    if (page.has_more == page.next_page_token.empty()) fail("has_more does not follow the token");
    for (const SearchResult& result : page.results) {
        if (result.id.empty() || result.uri.empty()) fail("a result without id or address");
        check(result);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parts = kelvane::fuzz::leading_lines(kelvane::fuzz::as_text(data, size), 2);
    int status = 200;
    std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), status);
    const std::string body(parts[1]);

    const ServiceBase local{"127.0.0.1", 8443};
    const YouTubeApiSearchProvider youtube(kApiKey, VideoServiceAddresses::at(local));
    read_answer(youtube, status, body, {&kApiKey}, [](const SearchResult& r) {
        if (r.kind != ProviderKind::youtube || r.media_type != MediaType::video) fail("a video of another kind");
        if (r.uri.rfind("https://127.0.0.1:8443/watch?v=", 0) != 0) fail("a video address off the watch page");
        if (r.playable == (r.badge == "UPCOMING")) fail("an upcoming video playable, or another not");
    });

    const TwitchSearchProvider twitch(kClientId, kAppToken, TwitchAddresses::at(local));
    read_answer(twitch, status, body, {&kClientId, &kAppToken}, [](const SearchResult& r) {
        if (r.kind != ProviderKind::twitch || r.title.empty()) fail("a channel of another kind or without a title");
        if (r.uri.rfind("https://127.0.0.1:8443/", 0) != 0) fail("a channel address off the service");
        if (r.playable != r.is_live || r.badge != (r.is_live ? "LIVE" : "OFFLINE")) fail("liveness mismatch");
    });

    const SoundCloudSearchProvider soundcloud(kClientId, local);
    read_answer(soundcloud, status, body, {&kClientId}, [](const SearchResult& r) {
        if (r.kind != ProviderKind::soundcloud || r.title.empty()) fail("a track of another kind or without a title");
        if (r.id.find_first_not_of("0123456789") != std::string::npos || r.id[0] == '0')
            fail("a track id not positive");
    });
    // A next page is asked of the provider's own host, whatever address the service named.
    SearchPage page;
    SearchError error;
    if (soundcloud.parse_response(200, body, page, error) && page.next_page_token.find("://") != std::string::npos &&
        page.next_page_token.size() >= 3) {
        const std::string path = SoundCloudSearchProvider::next_href_path(page.next_page_token);
        if (path.empty() || path[0] != '/') fail("a next page outside the provider's host");
    }

    // The status line may as well be a service override as the environment names one.
    if (const std::optional<ServiceBase> base = parse_service_base(parts[0])) {
        if (parse_service_base(https_origin(*base)) != base) fail("an override does not read back from its origin");
    }

    std::string token;
    const TokenReply reply = read_access_token(body, token);
    if ((reply == TokenReply::token) == token.empty()) fail("a token reply without its token");
    return 0;
}
