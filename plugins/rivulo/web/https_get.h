#pragma once
// One GET for the web search providers and the artwork loader: a fresh client
// per request, certificate verification left on, the connection, read and
// write time-outs of the web services, and an end to the transfer as soon as
// the caller's cancel flag is set, the overall deadline has passed or the body
// grows beyond its limit (checked whenever response headers or body bytes
// arrive). A single stalled read still lasts up to the read time-out. Called
// from worker threads; blocks.
//
// The request target goes out as the caller built it: the client library's own
// re-encoding is off (it would turn a "+" that a service wrote into its
// next-page address into "%2B"), and only bytes that cannot stand in a request
// line are escaped (encode_request_target).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "rivulo/web/service_base.h"
#include "rivulo/web/web_address.h"

namespace kelvane::plugin::rivulo {

// Request headers; the header values are sent as given.
using WebHeaders = std::vector<std::pair<std::string, std::string>>;

struct WebClientSettings {
    std::chrono::seconds connection_timeout{10};
    std::chrono::seconds read_timeout{15};
    std::chrono::seconds write_timeout{10};
    std::chrono::milliseconds deadline{30000};  // for the whole call, redirects included
    size_t max_body_bytes = 0;                  // 0: no limit
    int max_redirects = 0;                      // 0: a redirect is an answer like any other
};

struct WebResponse {
    bool has_response = false;  // an answer arrived: status and body are meaningful
    int status = 0;
    std::string body;
    // Without an answer: httplib::to_string of the client library's error code
    // ("Connection", "SSLServerVerification", "Canceled", ...), or why a
    // redirect could not be followed.
    std::string error_text;
    bool cancelled = false;        // the cancel flag was set before or during the call
    bool deadline_passed = false;  // the transfer was ended by the overall deadline
    bool too_large = false;        // the body (or its announced length) passed max_body_bytes
};

// GETs `address`. A flag already set sends nothing. A flag set during the call
// ends the transfer; `cancelled` is then true and no answer is kept. With
// max_redirects above 0, statuses 301, 302, 303, 307 and 308 that carry a
// Location are followed (to any server, either scheme) up to that many times.
[[nodiscard]] WebResponse web_get(const WebAddress& address, const WebHeaders& headers, const std::atomic<bool>* cancel,
                                  const WebClientSettings& settings = {});

// GETs `path_and_query` from `base` over HTTPS.
[[nodiscard]] WebResponse https_get(const ServiceBase& base, const std::string& path_and_query,
                                    const WebHeaders& headers, const std::atomic<bool>* cancel,
                                    const WebClientSettings& settings = {});

}  // namespace kelvane::plugin::rivulo
