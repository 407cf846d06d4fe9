/*
 * Builds local imitations of three web search services on a TLS test server. Each imitation routes
 * its rule path to answer(). Under the mutex, answer() picks the fixed reply set by answer_all.
 * Otherwise it sends the refusal when the credential check fails, then the page keyed by decoded
 * query and page parameter, and finally the empty-list reply. The factory functions fill
 * ImitationRules with each service's path, parameter names, credential check and reply bodies.
 */
#include "tests/rivulo/support/service_imitations.h"

namespace rivulo_testkit {

using kelvane::test_support::CapturedRequest;
using kelvane::test_support::scripted;
using kelvane::test_support::ScriptedResponse;
using kelvane::test_support::TlsTestServer;

std::string param_of(const CapturedRequest& request, const std::string& name) {
    const auto it = request.params.find(name);
    // A missing parameter reads as empty, so a first-page request without a page parameter matches
    // a page added with "".
    return it == request.params.end() ? std::string() : it->second;
}

std::string header_of(const CapturedRequest& request, const std::string& name) {
    const auto it = request.headers.find(name);
    return it == request.headers.end() ? std::string() : it->second;
}

ServiceImitation::ServiceImitation(ImitationRules rules) : rules_(std::move(rules)) {
    server_.route(rules_.path, [this](const CapturedRequest& request) { return answer(request); });
}

kelvane::plugin::rivulo::ServiceBase ServiceImitation::base() const {
    return {TlsTestServer::host(), server_.port()};
}

void ServiceImitation::add_page(const std::string& query, const std::string& page, ScriptedResponse response) {
    std::lock_guard lock(mutex_);
    // Adding the same query and page again replaces the earlier answer.
    pages_[{query, page}] = std::move(response);
}

void ServiceImitation::answer_all(ScriptedResponse response) {
    std::lock_guard lock(mutex_);
    fixed_ = std::move(response);
}

ScriptedResponse ServiceImitation::answer(const CapturedRequest& request) const {
    std::lock_guard lock(mutex_);
    // A fixed answer comes before the credential check and the page table.
    if (fixed_) return *fixed_;
    if (!rules_.authorised(request)) return rules_.refusal;
    // Both decoded values must match: query "cats" with pageToken "p2" finds only the page added
    // as ("cats", "p2").
    const auto it = pages_.find({param_of(request, rules_.query_param), param_of(request, rules_.page_param)});
    return it == pages_.end() ? rules_.nothing_found : it->second;
}

std::unique_ptr<ServiceImitation> youtube_imitation(std::string api_key) {
    ImitationRules rules;
    rules.path = "/youtube/v3/search";
    rules.query_param = "q";
    rules.page_param = "pageToken";
    // The key is captured by value, so the check does not depend on the caller's string.
    rules.authorised = [api_key](const CapturedRequest& request) { return param_of(request, "key") == api_key; };
    rules.refusal =
        scripted(400, R"({"error":{"code":400,"message":"API key not valid. Please pass a valid API key.",)"
                      R"("errors":[{"message":"API key not valid.","domain":"global","reason":"keyInvalid"}]}})");
    rules.nothing_found = scripted(200, R"({"items":[]})");
    return std::make_unique<ServiceImitation>(std::move(rules));
}

std::unique_ptr<ServiceImitation> twitch_imitation(std::string client_id, std::string app_access_token) {
    ImitationRules rules;
    rules.path = "/helix/search/channels";
    rules.query_param = "query";
    rules.page_param = "after";
    rules.authorised = [client_id, app_access_token](const CapturedRequest& request) {
        return header_of(request, "Client-Id") == client_id &&
               header_of(request, "Authorization") == "Bearer " + app_access_token;
    };
    rules.refusal = scripted(401, R"({"error":"Unauthorized","status":401,"message":"Invalid OAuth token"})");
    rules.nothing_found = scripted(200, R"({"data":[],"pagination":{}})");
    return std::make_unique<ServiceImitation>(std::move(rules));
}

std::unique_ptr<ServiceImitation> soundcloud_imitation(std::string client_id) {
    ImitationRules rules;
    rules.path = "/search/tracks";
    rules.query_param = "q";
    // Pages here are keyed by the offset as text, such as "20".
    rules.page_param = "offset";
    rules.authorised = [client_id](const CapturedRequest& request) {
        return param_of(request, "client_id") == client_id;
    };
    rules.refusal = scripted(401, R"({"errors":[{"error_message":"401 - Unauthorized"}]})");
    rules.nothing_found = scripted(200, R"({"collection":[],"next_href":null})");
    return std::make_unique<ServiceImitation>(std::move(rules));
}

}  // namespace rivulo_testkit
