#pragma once
// One HTTPS GET for the web search providers and the artwork loader: a fresh
// client per call, certificate verification left on, the connection, read and
// write time-outs of the web services, and an end to the transfer as soon as
// the caller's cancel flag is set or the overall deadline has passed (checked
// whenever response headers or body bytes arrive). A single stalled read still
// lasts up to the read time-out. Called from worker threads; blocks.

#include <atomic>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "rivulo/web/service_base.h"

namespace kelvane::plugin::rivulo {

// Request headers; the header values are sent as given.
using WebHeaders = std::vector<std::pair<std::string, std::string>>;

struct WebClientSettings {
    std::chrono::seconds connection_timeout{10};
    std::chrono::seconds read_timeout{15};
    std::chrono::seconds write_timeout{10};
    std::chrono::milliseconds deadline{30000};  // for the whole call
};

struct WebResponse {
    bool has_response = false;  // an answer arrived: status and body are meaningful
    int status = 0;
    std::string body;
    // Without an answer: httplib::to_string of the client library's error code
    // ("Connection", "SSLServerVerification", "Canceled", ...).
    std::string error_text;
    bool cancelled = false;        // the cancel flag was set before or during the call
    bool deadline_passed = false;  // the transfer was ended by the overall deadline
};

// GETs `path_and_query` from `base`. A flag already set sends nothing. A flag
// set during the call ends the transfer; `cancelled` is then true and no
// answer is kept.
WebResponse https_get(const ServiceBase& base, const std::string& path_and_query, const WebHeaders& headers,
                      const std::atomic<bool>* cancel, const WebClientSettings& settings = {});

}  // namespace kelvane::plugin::rivulo
