#pragma once
// Searches playable tracks of the audio-track service through its track
// search, identified by a client id in the query: pages of up to 20 tracks.
// A further page follows the service's own next-page address, which is the
// page token, always sent to the provider's own API host.

#include <string>
#include <string_view>
#include <vector>

#include "rivulo/search/web_search_provider.h"

namespace kelvane::plugin::rivulo {

class SoundCloudSearchProvider final : public WebSearchProvider {
public:
    explicit SoundCloudSearchProvider(std::string client_id, ServiceBase api = {"api-v2.soundcloud.com", 443},
                                      WebClientSettings settings = {});

    ProviderKind kind() const override { return ProviderKind::soundcloud; }

    // A first page: "/search/tracks?q=...&client_id=...&limit=20&access=playable
    // &linked_partitioning=true". A further page: next_href_path of the token.
    std::string build_request_path(const SearchRequest& request, const std::string& page_token) const override;

    // The path and query of a next-page address, as they stand: from the first
    // "/" after "://" to the end; "/" when the address has no path; the whole
    // text when it is shorter than 3 characters or has no "://". The request
    // line escapes only bytes that cannot stand in it, so a "+" or an escape
    // reaches the service as the service wrote it.
    static std::string next_href_path(std::string_view next_href);

protected:
    std::string read_page_token(const nlohmann::json& answer) const override;
    const char* list_member() const override { return "collection"; }
    [[nodiscard]] bool read_result(const nlohmann::json& entry, SearchResult& result) const override;
    std::string service_error_text(const nlohmann::json& body) const override;
    [[nodiscard]] bool credential_message(int status, std::string& message) const override;
    std::vector<std::string> secrets() const override { return {client_id_}; }

private:
    std::string client_id_;
};

}  // namespace kelvane::plugin::rivulo
