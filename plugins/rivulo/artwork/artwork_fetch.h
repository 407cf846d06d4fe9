#pragma once
// One cover image transfer over HTTP or HTTPS, for the artwork workers.

#include <atomic>
#include <string>

#include "rivulo/web/https_get.h"

namespace kelvane::plugin::rivulo {

struct ArtworkFetch {
    bool ok = false;
    std::string bytes;       // the body of a 200 answer
    std::string error;       // why not ok, for the log
    bool cancelled = false;  // the cancel flag was seen inside the fetch
};

// GETs `url` with an "Accept" header for image types. "https://" uses TLS with
// the system's trusted roots and verification on, "http://" does not; a port
// in the address is used. Redirects, time-outs, the overall deadline and the
// body limit come from `settings`. Fails with "Invalid URL scheme (not
// http/https)", "Invalid URL host or port", "Cancelled", "HTTPS request
// failed: " or "HTTP request failed: " and the client library's error name,
// "HTTP <status> from <host>", or the body limit.
[[nodiscard]] ArtworkFetch fetch_artwork(const std::string& url, const std::atomic<bool>* cancel,
                                         const WebClientSettings& settings);

}  // namespace kelvane::plugin::rivulo
