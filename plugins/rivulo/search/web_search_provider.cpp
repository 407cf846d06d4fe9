#include "rivulo/search/web_search_provider.h"

#include <utility>

#include "rivulo/playback/failure_causes.h"
#include "rivulo/web/url_encode.h"

namespace kelvane::plugin::rivulo {
namespace {

bool is_set(const std::atomic<bool>* flag) {
    return flag != nullptr && flag->load(std::memory_order_acquire);
}

nlohmann::json parse_body(const std::string& body) {
    return nlohmann::json::parse(body, nullptr, false);
}

void blank_out(std::string& text, const std::string& secret) {
    if (secret.empty()) return;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
        text.replace(at, secret.size(), "***");
    }
}

}  // namespace

std::string WebSearchProvider::no_answer_cause(const WebResponse& response) const {
    const std::string origin = https_origin(api_);
    if (response.deadline_passed) {
        return "the server at " + server_of(origin) + " gave no complete answer within " +
               std::to_string(settings_.deadline.count()) + " ms";
    }
    // The client library's names for what went wrong, in words.
    const std::string& e = response.error_text;
    if (e == "Connection") return connect_failure_text(origin, "");
    if (e == "ConnectionTimeout") return connect_failure_text(origin, "timed out");
    if (e == "SSLServerVerification") return connect_failure_text(origin, "its certificate is not trusted");
    if (e == "SSLConnection") return connect_failure_text(origin, "the secure connection failed");
    if (e == "Read") return "the answer of " + server_of(origin) + " broke off";
    return connect_failure_text(origin, e);
}

WebSearchProvider::WebSearchProvider(WebServiceTexts texts, ServiceBase api, WebClientSettings settings)
    : texts_(texts), api_(std::move(api)), settings_(settings) {}

bool WebSearchProvider::message_from_body(const nlohmann::json&, SearchError&) const {
    return false;
}

void WebSearchProvider::cancelled(SearchError& error) const {
    error.provider = texts_.display_name;
    error.message = "Search cancelled";
}

bool WebSearchProvider::search(const SearchRequest& request, const std::string& page_token,
                               const std::atomic<bool>* cancel, SearchPage& page, SearchError& error) {
    if (is_set(cancel)) {
        cancelled(error);
        return false;
    }
    const std::string path = build_request_path(request, page_token);
    WebResponse response = https_get(api_, path, request_headers(), cancel, settings_);
    if (response.cancelled || is_set(cancel)) {
        cancelled(error);
        return false;
    }
    if (!response.has_response) {
        error.provider = texts_.display_name;
        error.message = "Network error — check your connection: " + no_answer_cause(response);
        error.detail = "httplib error: " + response.error_text;
        if (response.deadline_passed) {
            error.detail += " (no complete answer within " + std::to_string(settings_.deadline.count()) + " ms)";
        }
        error.retryable = true;
        return false;
    }
    return parse_response(response.status, response.body, page, error);
}

bool WebSearchProvider::parse_response(int status, const std::string& body, SearchPage& page,
                                       SearchError& error) const {
    if (status != 200) {
        map_http_error(status, body, error);
        return false;
    }
    const nlohmann::json answer = parse_body(body);
    if (!answer.is_object()) {
        error.provider = texts_.display_name;
        error.message = texts_.parse_failure;
        error.detail = "JSON parse error on response body";
        return false;
    }
    page.next_page_token = read_page_token(answer);
    page.has_more = !page.next_page_token.empty();
    page.results.clear();
    const auto list = answer.find(list_member());
    if (list == answer.end() || !list->is_array()) return true;
    page.results.reserve(list->size());
    for (const auto& entry : *list) {
        if (!entry.is_object()) continue;
        SearchResult result;
        if (read_result(entry, result)) page.results.push_back(std::move(result));
    }
    return true;
}

void WebSearchProvider::map_http_error(int status, const std::string& body, SearchError& error) const {
    error.provider = texts_.display_name;
    error.detail = "HTTP " + std::to_string(status) + texts_.operation;
    const nlohmann::json parsed = parse_body(body);
    if (parsed.is_object()) {
        const std::string service_text = service_error_text(parsed);
        if (!service_text.empty()) error.detail += ": " + service_text;
    }
    if (!message_from_body(parsed, error)) {
        std::string credential_text;
        if (status == 400) {
            error.message = "Invalid search request";
            error.retryable = false;
        } else if (credential_message(status, credential_text)) {
            error.message = std::move(credential_text);
            error.retryable = false;
        } else if (status == 429) {
            error.message = "Rate limited — try again later";
            error.retryable = true;
        } else if (status >= 500) {
            error.message = std::string(texts_.display_name) + " service temporarily unavailable";
            error.retryable = true;
        } else {
            error.message = std::string(texts_.display_name) + " API error (HTTP " + std::to_string(status) + ")";
            error.retryable = false;
        }
    }
    hide_secrets(error);
}

void WebSearchProvider::hide_secrets(SearchError& error) const {
    for (const auto& secret : secrets()) {
        // A service may echo the value as it arrived, or as it was sent.
        for (const std::string& form : {secret, url_encode(secret)}) {
            blank_out(error.detail, form);
            blank_out(error.message, form);
        }
    }
}

}  // namespace kelvane::plugin::rivulo
