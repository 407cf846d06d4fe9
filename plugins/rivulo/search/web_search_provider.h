#pragma once
// The shared steps of the search providers that ask a web service's REST
// interface for one page over HTTPS: the cancel checks, one GET through
// https_get, the reading of a 200 answer and the frame of the error mapping.
// A provider derives from it and says only what is its own: path and query,
// headers, the members it reads and its service's error texts.
//
// Credentials travel in query strings or headers as the services require;
// every error text this frame fills has the provider's secrets blanked out (as
// given and percent-encoded), so none reaches the panel or a log line even when
// a service echoes one.

#include <atomic>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "rivulo/search/search_provider.h"
#include "rivulo/web/https_get.h"
#include "rivulo/web/service_base.h"

namespace kelvane::plugin::rivulo {

struct WebServiceTexts {
    const char* display_name;   // name() and the provider of every error, e.g. "YouTube"
    const char* operation;      // in details, e.g. " from search.list"
    const char* parse_failure;  // e.g. "Failed to parse YouTube response"
};

class WebSearchProvider : public SearchProvider {
public:
    const char* name() const override { return texts_.display_name; }

    // Cancelled before: nothing is sent. Then one GET; cancelled during or
    // after: "Search cancelled" and any answer is dropped. No answer: "Network
    // error — check your connection", retryable. Otherwise parse_response.
    [[nodiscard]] bool search(const SearchRequest& request, const std::string& page_token,
                              const std::atomic<bool>* cancel, SearchPage& page, SearchError& error) override;

    // A status other than 200 goes to map_http_error. A 200 body that is not
    // a JSON object fails with the parse-failure text. Otherwise the token,
    // then one result per object entry of the list member (missing list: an
    // empty page).
    [[nodiscard]] bool parse_response(int status, const std::string& body, SearchPage& page, SearchError& error) const;

    // "HTTP <status>" and the operation text, ": " and the service's own text
    // when it gave one; the message by the status (or by the body, where the
    // provider decides so).
    void map_http_error(int status, const std::string& body, SearchError& error) const;

    const ServiceBase& api() const { return api_; }

protected:
    WebSearchProvider(WebServiceTexts texts, ServiceBase api, WebClientSettings settings = {});

    // The path and query of the request; every value through url_encode.
    virtual std::string build_request_path(const SearchRequest& request, const std::string& page_token) const = 0;
    // The provider's own request headers; none by default.
    virtual WebHeaders request_headers() const { return {}; }
    // The next page token of a 200 answer (a JSON object).
    virtual std::string read_page_token(const nlohmann::json& answer) const = 0;
    // The member that holds the list of entries.
    virtual const char* list_member() const = 0;
    // One result from one object entry; false skips the entry.
    [[nodiscard]] virtual bool read_result(const nlohmann::json& entry, SearchResult& result) const = 0;
    // The service's error text in an error body that parsed as an object; empty when none.
    virtual std::string service_error_text(const nlohmann::json& body) const = 0;
    // Sets the message for the provider's credential statuses and returns true; false for any other status.
    [[nodiscard]] virtual bool credential_message(int status, std::string& message) const = 0;
    // Lets a provider decide message and retryable from the body before the
    // status table; true when it did. The body is discarded when it is not JSON.
    [[nodiscard]] virtual bool message_from_body(const nlohmann::json& body, SearchError& error) const;
    // Texts that must never appear in an error (keys, tokens, client ids).
    virtual std::vector<std::string> secrets() const { return {}; }

private:
    void cancelled(SearchError& error) const;
    void hide_secrets(SearchError& error) const;
    // Why no answer came, naming the service's server: what stands beside
    // "Network error — check your connection".
    std::string no_answer_cause(const WebResponse& response) const;

    WebServiceTexts texts_;
    ServiceBase api_;
    WebClientSettings settings_;
};

}  // namespace kelvane::plugin::rivulo
