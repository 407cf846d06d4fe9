#pragma once
// Local stand-ins for the three web search services, on the scripted HTTPS
// server: each answers its one search path from a table of pages, keyed by the
// query text as the service decodes it and by the page parameter (empty for a
// first page), and captures every request. A search the table does not hold
// finds nothing (the service's empty list); a request without the right
// credentials gets the service's refusal. A test may also make every request
// get one answer, to try statuses and bodies.
//
//   video service        /youtube/v3/search      q, pageToken; "key" in the query
//   live-stream service  /helix/search/channels  query, after; "Authorization" and "Client-Id" headers
//   audio-track service  /search/tracks          q, offset; "client_id" in the query

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rivulo/web/service_base.h"
#include "tests/support/tls_fixture.h"

namespace rivulo_testkit {

struct ImitationRules {
    std::string path;
    std::string query_param;
    std::string page_param;
    std::function<bool(const kelvane::test_support::CapturedRequest&)> authorised;
    kelvane::test_support::ScriptedResponse refusal;
    kelvane::test_support::ScriptedResponse nothing_found;
};

class ServiceImitation {
public:
    explicit ServiceImitation(ImitationRules rules);

    bool running() const { return server_.running(); }
    const std::string& path() const { return rules_.path; }
    kelvane::plugin::rivulo::ServiceBase base() const;

    // The answer to a search for `query` at `page` ("" for the first page).
    void add_page(const std::string& query, const std::string& page, kelvane::test_support::ScriptedResponse response);
    // Every request from now on gets `response`, whatever its query or credentials.
    void answer_all(kelvane::test_support::ScriptedResponse response);

    std::vector<kelvane::test_support::CapturedRequest> requests() const { return server_.requests(); }
    kelvane::test_support::TlsTestServer& server() { return server_; }

private:
    kelvane::test_support::ScriptedResponse answer(const kelvane::test_support::CapturedRequest& request) const;

    ImitationRules rules_;
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, kelvane::test_support::ScriptedResponse> pages_;
    std::optional<kelvane::test_support::ScriptedResponse> fixed_;
    kelvane::test_support::TlsTestServer server_;  // last: stopped before the table goes
};

std::unique_ptr<ServiceImitation> youtube_imitation(std::string api_key);
std::unique_ptr<ServiceImitation> twitch_imitation(std::string client_id, std::string app_access_token);
std::unique_ptr<ServiceImitation> soundcloud_imitation(std::string client_id);

// The value of a query parameter as the server decoded it; empty when absent.
std::string param_of(const kelvane::test_support::CapturedRequest& request, const std::string& name);
// The value of a request header; empty when absent.
std::string header_of(const kelvane::test_support::CapturedRequest& request, const std::string& name);

}  // namespace rivulo_testkit
