#include "rivulo/web/https_get.h"

#include <httplib.h>

namespace kelvane::plugin::rivulo {
namespace {

bool is_set(const std::atomic<bool>* flag) {
    return flag != nullptr && flag->load(std::memory_order_acquire);
}

}  // namespace

WebResponse https_get(const ServiceBase& base, const std::string& path_and_query, const WebHeaders& headers,
                      const std::atomic<bool>* cancel, const WebClientSettings& settings) {
    WebResponse response;
    if (is_set(cancel)) {
        response.cancelled = true;
        return response;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + settings.deadline;

    httplib::SSLClient client(base.host, base.port);
    client.set_connection_timeout(settings.connection_timeout);
    client.set_read_timeout(settings.read_timeout);
    client.set_write_timeout(settings.write_timeout);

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
    std::string body;
    auto result = client.Get(
        path_and_query, request_headers, [&](const httplib::Response&) { return keep_going(); },
        [&](const char* data, size_t length) {
            body.append(data, length);
            return keep_going();
        },
        [&](uint64_t, uint64_t) { return keep_going(); });

    if (is_set(cancel)) {
        response.cancelled = true;
        response.deadline_passed = false;
        return response;
    }
    if (!result) {
        response.error_text = httplib::to_string(result.error());
        return response;
    }
    response.has_response = true;
    response.status = result->status;
    response.body = std::move(body);
    return response;
}

}  // namespace kelvane::plugin::rivulo
