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

}  // namespace

WebResponse web_get(const WebAddress& address, const WebHeaders& headers, const std::atomic<bool>* cancel,
                    const WebClientSettings& settings) {
    WebResponse response;
    if (is_set(cancel)) {
        response.cancelled = true;
        return response;
    }
    const auto deadline = Clock::now() + settings.deadline;

    httplib::Headers request_headers;
    for (const auto& [name, value] : headers) request_headers.emplace(name, value);

    // The library offers no wake-up while a read blocks: the checks run
    // whenever something arrives, which ends a dribbling answer at once.
    const auto keep_going = [&]() {
        if (is_set(cancel)) return false;
        if (Clock::now() >= deadline) {
            response.deadline_passed = true;
            return false;
        }
        return true;
    };

    WebAddress current = address;
    for (int hop = 0;; ++hop) {
        if (hop > 0 && !keep_going()) {
            response.cancelled = is_set(cancel);
            if (response.cancelled) response.deadline_passed = false;
            response.error_text = httplib::to_string(httplib::Error::Canceled);
            return response;
        }
        const bool may_follow = hop < settings.max_redirects;
        auto client = make_client(current, settings);
        std::string body;
        auto result = client->Get(
            encode_request_target(current.target), request_headers,
            [&](const httplib::Response& head) {
                if (!(may_follow && is_followed_redirect(head.status)) &&
                    announced_too_large(head, settings.max_body_bytes)) {
                    response.too_large = true;
                    return false;
                }
                return keep_going();
            },
            [&](const char* data, size_t length) {
                if (settings.max_body_bytes > 0 && length > settings.max_body_bytes - body.size()) {
                    response.too_large = true;
                    return false;
                }
                body.append(data, length);
                return keep_going();
            },
            [&](uint64_t, uint64_t) { return keep_going(); });

        if (is_set(cancel)) {
            response.cancelled = true;
            response.deadline_passed = false;
            response.too_large = false;
            return response;
        }
        if (!result) {
            response.error_text = httplib::to_string(result.error());
            return response;
        }
        if (may_follow && is_followed_redirect(result->status) && result->has_header("Location")) {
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
