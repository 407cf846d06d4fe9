#pragma once
// Searches channels of the live-stream service through its Helix channel
// search, with a client id and an app access token: pages of up to 20
// channels, optionally only those live now. An offline channel is listed but
// not playable. The provider never fetches or renews the token.

#include <string>
#include <string_view>
#include <vector>

#include "rivulo/search/web_search_provider.h"

namespace kelvane::plugin::rivulo {

// Where the live-stream service is reached: its API and its channel pages.
struct TwitchAddresses {
    ServiceBase api{"api.twitch.tv", 443};
    ServiceBase web{"www.twitch.tv", 443};

    // Both on one server (a local stand-in).
    static TwitchAddresses at(const ServiceBase& base) { return {base, base}; }

    // The channel page of a login: ".../" and the login, percent-encoded.
    std::string channel_address(std::string_view login) const;
};

class TwitchSearchProvider final : public WebSearchProvider {
public:
    TwitchSearchProvider(std::string client_id, std::string app_access_token, TwitchAddresses addresses = {},
                         WebClientSettings settings = {});

    ProviderKind kind() const override { return ProviderKind::twitch; }

    // "/helix/search/channels?query=...&first=20", then "&live_only=true" and
    // "&after=..." when they apply.
    std::string build_request_path(const SearchRequest& request, const std::string& page_token) const override;
    // "Authorization: Bearer <token>" and "Client-Id: <client id>".
    WebHeaders request_headers() const override;

protected:
    std::string read_page_token(const nlohmann::json& answer) const override;
    const char* list_member() const override { return "data"; }
    [[nodiscard]] bool read_result(const nlohmann::json& entry, SearchResult& result) const override;
    std::string service_error_text(const nlohmann::json& body) const override;
    [[nodiscard]] bool credential_message(int status, std::string& message) const override;
    std::vector<std::string> secrets() const override { return {client_id_, app_access_token_}; }

private:
    std::string client_id_;
    std::string app_access_token_;
    TwitchAddresses addresses_;
};

}  // namespace kelvane::plugin::rivulo
