#pragma once
// Where a web service is reached: a host name or address and a port. Every
// provider that builds service addresses takes one, defaulting to the public
// service on 443, so that the plug-in can point it at a local stand-in.

#include <optional>
#include <string>
#include <string_view>

namespace kelvane::plugin::rivulo {

struct ServiceBase {
    std::string host;
    int port = 443;

    bool operator==(const ServiceBase&) const = default;
};

// "https://" and the host, with ":" and the port unless the port is 443.
std::string https_origin(const ServiceBase& base);

// Reads an override such as "https://127.0.0.1:8443" or "https://localhost/":
// scheme https, a host without "[", "/", "@", "?" or "#", an optional port of
// 1 to 65535 and nothing after but an optional "/". None for anything else.
[[nodiscard]] std::optional<ServiceBase> parse_service_base(std::string_view text);

}  // namespace kelvane::plugin::rivulo
