/*
 * Checks the address's scheme and host, GETs it through web_get, and turns the response into bytes
 * or one error text. The cancel flag is read before the request and again after it. A cancel
 * raised during the transfer is therefore reported as cancelled even when a response arrived.
 * After that, a too-large body is checked first, then a missing response, then a status other than
 * 200.
 */
#include "rivulo/artwork/artwork_fetch.h"

#include <string_view>

#include "plugin_support/utf8_cut.h"
#include "rivulo/web/web_address.h"

namespace kelvane::plugin::rivulo {
namespace {

constexpr const char* accept_images = "image/jpeg, image/png, image/gif, image/bmp, */*;q=0.1";
constexpr size_t status_text_limit = 63;

// A null flag means the fetch cannot be cancelled.
bool is_set(const std::atomic<bool>* flag) {
    return flag != nullptr && flag->load(std::memory_order_acquire);
}

ArtworkFetch failure(std::string text) {
    ArtworkFetch fetch;
    fetch.error = std::move(text);
    return fetch;
}

// The host part as the address wrote it (with its port, if any).
std::string_view host_part(std::string_view url) {
    // Called only once the scheme check has passed, so "://" is present; the host ends at the
    // first "/", "?" or "#", or at the end of the address.
    url.remove_prefix(url.find("://") + 3);
    return url.substr(0, url.find_first_of("/?#"));
}

}  // namespace

ArtworkFetch fetch_artwork(const std::string& url, const std::atomic<bool>* cancel, const WebClientSettings& settings) {
    const bool tls = url.starts_with("https://");
    if ((!tls && !url.starts_with("http://")) || host_part(url).empty()) {
        return failure("Invalid URL scheme (not http/https)");
    }
    const auto address = parse_web_address(url);
    if (!address) return failure("Invalid URL host or port");
    if (is_set(cancel)) {
        ArtworkFetch fetch = failure("Cancelled");
        fetch.cancelled = true;
        return fetch;
    }

    WebResponse response = web_get(*address, {{"Accept", accept_images}}, cancel, settings);
    // Reading the flag again catches a cancel set after web_get returned.
    if (response.cancelled || is_set(cancel)) {
        ArtworkFetch fetch = failure("Cancelled");
        fetch.cancelled = true;
        return fetch;
    }
    if (response.too_large) {
        return failure("Body larger than " + std::to_string(settings.max_body_bytes) + " bytes");
    }
    if (!response.has_response) {
        std::string text = tls ? "HTTPS request failed: " : "HTTP request failed: ";
        text += response.error_text;
        if (response.deadline_passed) {
            text += " (no complete answer within " + std::to_string(settings.deadline.count()) + " ms)";
        }
        return failure(std::move(text));
    }
    if (response.status != 200) {
        const std::string text = "HTTP " + std::to_string(response.status) + " from " + std::string(host_part(url));
        // The host comes from the address, so the text is cut by utf8_prefix to status_text_limit
        // before it is returned.
        return failure(std::string(utf8_prefix(text, status_text_limit)));
    }
    ArtworkFetch fetch;
    fetch.ok = true;
    fetch.bytes = std::move(response.body);
    return fetch;
}

}  // namespace kelvane::plugin::rivulo
