#include "rivulo/web/service_base.h"

namespace kelvane::plugin::rivulo {

std::string https_origin(const ServiceBase& base) {
    std::string origin = "https://";
    origin += base.host;
    if (base.port != 443) {
        origin += ':';
        origin += std::to_string(base.port);
    }
    return origin;
}

std::optional<ServiceBase> parse_service_base(std::string_view text) {
    constexpr std::string_view scheme = "https://";
    if (!text.starts_with(scheme)) return std::nullopt;
    text.remove_prefix(scheme.size());
    if (text.ends_with('/')) text.remove_suffix(1);

    std::string_view host = text;
    std::string_view port_text;
    if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        port_text = text.substr(colon + 1);
        if (port_text.empty()) return std::nullopt;
    }
    if (host.empty() || host.find_first_of("[]/@?#: \t") != std::string_view::npos) return std::nullopt;

    ServiceBase base{std::string(host), 443};
    if (!port_text.empty()) {
        // More than five digits are refused before the loop, so the int cannot overflow. "08443"
        // still has five digits and reads as 8443.
        if (port_text.size() > 5) return std::nullopt;
        int port = 0;
        for (const char c : port_text) {
            if (c < '0' || c > '9') return std::nullopt;
            port = port * 10 + (c - '0');
        }
        if (port < 1 || port > 65535) return std::nullopt;
        base.port = port;
    }
    return base;
}

}  // namespace kelvane::plugin::rivulo
