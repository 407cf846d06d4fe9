#include "rivulo/web/https_get.h"

#include <httplib.h>

#include <memory>

#include "rivulo/web/url_encode.h"

namespace kelvane::plugin::rivulo {
namespace {

using Clock = std::chrono::steady_clock;

bool is_set(const std::atomic<bool>* flag) {
    return flag != nullptr && flag->load(std::memory_order_acquire);
}

bool is_followed_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::unique_ptr<httplib::ClientImpl> make_client(const WebAddress& address, const WebClientSettings& settings) {
    std::unique_ptr<httplib::ClientImpl> client;
    if (address.scheme == WebScheme::https) {
        client = std::make_unique<httplib::SSLClient>(address.server.host, address.server.port);
    } else {
        client = std::make_unique<httplib::ClientImpl>(address.server.host, address.server.port);
    }
    client->set_connection_timeout(settings.connection_timeout);
    client->set_read_timeout(settings.read_timeout);
    client->set_write_timeout(settings.write_timeout);
    client->set_url_encode(false);
    return client;
}

// Announced lengths are refused before any body byte is read.
bool announced_too_large(const httplib::Response& head, size_t limit) {
    if (limit == 0 || !head.has_header("Content-Length")) return false;
    const std::string value = head.get_header_value("Content-Length");
    if (value.empty() || value.size() > 19 || value.find_first_not_of("0123456789") != std::string::npos) {
        return false;  // the library rejects a malformed length itself
    }
    return std::stoull(value) > limit;
}

// The checks made whenever response headers or body bytes arrive: the
// library offers no wake-up while a read blocks, so these end a dribbling
// answer at once. A passed deadline is noted in the response.
class TransferWatch {
public:
    TransferWatch(const std::atomic<bool>* cancel, Clock::time_point deadline, WebResponse& response)
        : cancel_(cancel), deadline_(deadline), response_(response) {}

    bool cancelled() const { return is_set(cancel_); }
    bool keep_going() const {
        if (cancelled()) return false;
        if (Clock::now() >= deadline_) {
            response_.deadline_passed = true;
            return false;
        }
        return true;
    }

private:
    const std::atomic<bool>* cancel_;
    Clock::time_point deadline_;
    WebResponse& response_;
};

httplib::Headers request_headers_of(const WebHeaders& headers) {
    httplib::Headers request_headers;
    for (const auto& [name, value] : headers) request_headers.emplace(name, value);
    return request_headers;
}

// One GET of `address` on a fresh client, nothing followed; the body goes to
// `body` while it stays within the limit. A redirect that will be followed is
// not held to the limit its announced length would break.
httplib::Result get_once(const WebAddress& address, const httplib::Headers& headers, bool may_follow,
                         const WebClientSettings& settings, const TransferWatch& watch, WebResponse& response,
                         std::string& body) {
    auto client = make_client(address, settings);
    return client->Get(
        encode_request_target(address.target), headers,
        [&](const httplib::Response& head) {
            if (!(may_follow && is_followed_redirect(head.status)) &&
                announced_too_large(head, settings.max_body_bytes)) {
                response.too_large = true;
                return false;
            }
            return watch.keep_going();
        },
        [&](const char* data, size_t length) {
            if (settings.max_body_bytes > 0 && length > settings.max_body_bytes - body.size()) {
                response.too_large = true;
                return false;
            }
            body.append(data, length);
            return watch.keep_going();
        },
        [&](uint64_t, uint64_t) { return watch.keep_going(); });
}

// Stopped before the next hop: by the caller's flag (which wins over the
// deadline) or by the deadline.
void stop_between_hops(WebResponse& response, const TransferWatch& watch) {
    response.cancelled = watch.cancelled();
    if (response.cancelled) response.deadline_passed = false;
    response.error_text = httplib::to_string(httplib::Error::Canceled);
}

// A flag set during a transfer keeps no answer and no other reason.
void stop_cancelled(WebResponse& response) {
    response.cancelled = true;
    response.deadline_passed = false;
    response.too_large = false;
}

bool is_followed(const httplib::Response& answer, bool may_follow) {
    return may_follow && is_followed_redirect(answer.status) && answer.has_header("Location");
}

}  // namespace

WebResponse web_get(const WebAddress& address, const WebHeaders& headers, const std::atomic<bool>* cancel,
                    const WebClientSettings& settings) {
    WebResponse response;
    if (is_set(cancel)) {
        response.cancelled = true;
        return response;
    }
    const TransferWatch watch(cancel, Clock::now() + settings.deadline, response);
    const httplib::Headers request_headers = request_headers_of(headers);

    WebAddress current = address;
    for (int hop = 0;; ++hop) {
        if (hop > 0 && !watch.keep_going()) {
            stop_between_hops(response, watch);
            return response;
        }
        const bool may_follow = hop < settings.max_redirects;
        std::string body;
        const httplib::Result result = get_once(current, request_headers, may_follow, settings, watch, response, body);
        if (watch.cancelled()) {
            stop_cancelled(response);
            return response;
        }
        if (!result) {
            response.error_text = httplib::to_string(result.error());
            return response;
        }
        if (is_followed(*result, may_follow)) {
            const auto next = resolve_location(current, result->get_header_value("Location"));
            if (!next) {
                response.error_text = "Unreadable redirect location";
                return response;
            }
            current = *next;
            continue;
        }
        response.has_response = true;
        response.status = result->status;
        response.body = std::move(body);
        return response;
    }
}

WebResponse https_get(const ServiceBase& base, const std::string& path_and_query, const WebHeaders& headers,
                      const std::atomic<bool>* cancel, const WebClientSettings& settings) {
    return web_get(WebAddress{WebScheme::https, base, path_and_query}, headers, cancel, settings);
}

}  // namespace kelvane::plugin::rivulo
