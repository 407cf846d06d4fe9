#pragma once
// A web address taken apart for one GET: scheme, server and the path and query
// of the request line. For addresses that arrive from outside (cover images,
// redirects) rather than from a configured service base.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rivulo/web/service_base.h"

namespace kelvane::plugin::rivulo {

enum class WebScheme : uint8_t { https, http };

struct WebAddress {
    WebScheme scheme = WebScheme::https;
    ServiceBase server;  // the port is 443 or 80 unless the address names one
    std::string target;  // path and query, starting with "/"; never a fragment

    bool operator==(const WebAddress&) const = default;
};

// Reads "https://" or "http://", a host part up to the first "/", "?" or "#"
// that may end in ":" and a port (an IPv6 address stands in brackets), and the
// rest as the target ("/" when there is none; a "#" and what follows dropped).
// None for another scheme, an empty host, a host holding "@" or a blank, or a
// port outside 1-65535.
[[nodiscard]] std::optional<WebAddress> parse_web_address(std::string_view url);

// Where a redirect's Location leads when it came from `from`: an absolute
// address, "//" and a server (same scheme), an absolute path (same server), or
// a path relative to the folder of from's path; "." and ".." segments are
// resolved as a browser would. None when it cannot be read.
[[nodiscard]] std::optional<WebAddress> resolve_location(const WebAddress& from, std::string_view location);

}  // namespace kelvane::plugin::rivulo
