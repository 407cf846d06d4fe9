#pragma once
// Searches videos through the video service's data API (search.list) with an
// API key: pages of up to 20 videos, optionally only those live now. Made when
// the vault holds a key; the yt-dlp provider serves the kind otherwise.

#include <string>
#include <vector>

#include "rivulo/search/video_service_addresses.h"
#include "rivulo/search/web_search_provider.h"

namespace kelvane::plugin::rivulo {

class YouTubeApiSearchProvider final : public WebSearchProvider {
public:
    explicit YouTubeApiSearchProvider(std::string api_key, VideoServiceAddresses addresses = {},
                                      WebClientSettings settings = {});

    ProviderKind kind() const override { return ProviderKind::youtube; }

    // "/youtube/v3/search?part=snippet&type=video&maxResults=20&q=...&key=...
    // &fields=...", then "&eventType=live" and "&pageToken=..." when they apply.
    std::string build_request_path(const SearchRequest& request, const std::string& page_token) const override;

protected:
    std::string read_page_token(const nlohmann::json& answer) const override;
    const char* list_member() const override { return "items"; }
    [[nodiscard]] bool read_result(const nlohmann::json& entry, SearchResult& result) const override;
    std::string service_error_text(const nlohmann::json& body) const override;
    [[nodiscard]] bool credential_message(int status, std::string& message) const override;
    [[nodiscard]] bool message_from_body(const nlohmann::json& body, SearchError& error) const override;
    std::vector<std::string> secrets() const override { return {api_key_}; }

private:
    std::string api_key_;
    VideoServiceAddresses addresses_;
};

}  // namespace kelvane::plugin::rivulo
