#pragma once
// A web search provider for a made-up service "Test", on the shared web frame:
// GET /search with the query, a key and the page token in the query string,
// one header of its own, entries under "items" with a string "id" (entries
// without one are skipped), the page token under "next", the service's error
// text under "message", and statuses 401 and 403 as credential failures.

#include <string>

#include "rivulo/search/web_search_provider.h"

namespace rivulo_testkit {

class TestWebProvider final : public kelvane::plugin::rivulo::WebSearchProvider {
public:
    TestWebProvider(kelvane::plugin::rivulo::ServiceBase api, std::string key,
                    kelvane::plugin::rivulo::WebClientSettings settings = {});

    kelvane::plugin::rivulo::ProviderKind kind() const override {
        return kelvane::plugin::rivulo::ProviderKind::soundcloud;
    }

protected:
    std::string build_request_path(const kelvane::plugin::rivulo::SearchRequest& request,
                                   const std::string& page_token) const override;
    kelvane::plugin::rivulo::WebHeaders request_headers() const override { return {{"X-Test", "yes"}}; }
    std::string read_page_token(const nlohmann::json& answer) const override;
    const char* list_member() const override { return "items"; }
    bool read_result(const nlohmann::json& entry, kelvane::plugin::rivulo::SearchResult& result) const override;
    std::string service_error_text(const nlohmann::json& body) const override;
    bool credential_message(int status, std::string& message) const override;
    std::vector<std::string> secrets() const override { return {key_}; }

private:
    std::string key_;
};

}  // namespace rivulo_testkit
