/*
 * Parses absolute http and https addresses into a scheme, a server and a request target, and
 * resolves a redirect's Location against the address that answered. parse_web_address cuts off the
 * host part and reads it with read_server, which also accepts IPv6 in brackets. The rest becomes a
 * target that begins with "/" and holds no fragment. resolve_location handles absolute,
 * scheme-relative, absolute-path, query-only and relative locations. It normalises dot segments
 * for the path forms.
 */
#include "rivulo/web/web_address.h"

namespace kelvane::plugin::rivulo {
namespace {

constexpr std::string_view https_prefix = "https://";
constexpr std::string_view http_prefix = "http://";

std::string without_fragment(std::string_view target) {
    return std::string(target.substr(0, target.find('#')));
}

[[nodiscard]] std::optional<int> read_port(std::string_view text, int default_port) {
    // An empty port text takes the scheme's default. More than five digits are refused before the
    // loop so the int cannot overflow, and 0 is refused like anything above 65535.
    if (text.empty()) return default_port;
    if (text.size() > 5) return std::nullopt;
    int port = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

// "host", "host:port", "[v6]" or "[v6]:port".
[[nodiscard]] std::optional<ServiceBase> read_server(std::string_view host_part, int default_port) {
    std::string_view host = host_part;
    std::string_view port_text;
    // In the bracketed form the host lies between the brackets and only ":port" may follow "]":
    // "[::1]:8443" gives host "::1" and port 8443.
    const bool bracketed = host_part.starts_with('[');
    if (bracketed) {
        const auto close = host_part.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = host_part.substr(1, close - 1);
        const std::string_view after = host_part.substr(close + 1);
        if (!after.empty()) {
            if (!after.starts_with(':')) return std::nullopt;
            port_text = after.substr(1);
        }
    } else if (const auto colon = host_part.rfind(':'); colon != std::string_view::npos) {
        host = host_part.substr(0, colon);
        port_text = host_part.substr(colon + 1);
    }
    // An "@" is refused, so user information before the host is not accepted.
    if (host.empty() || host.find_first_of("@ \t\r\n[]") != std::string_view::npos) return std::nullopt;
    // An unbracketed host that still holds a colon, as from "a:b:80", is refused, so a bare IPv6
    // address needs brackets.
    if (!bracketed && host.find(':') != std::string_view::npos) return std::nullopt;
    const auto port = read_port(port_text, default_port);
    if (!port) return std::nullopt;
    return ServiceBase{std::string(host), *port};
}

// RFC 3986, 5.2.4, on the path of a target; the query stays as it is.
std::string remove_dot_segments(std::string_view target) {
    const auto query_start = target.find('?');
    std::string_view input = target.substr(0, query_start);
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            // "/.." alone becomes "/"; otherwise dropping "/.." leaves the "/" after it. The last
            // output segment goes as well, or nothing when the output is empty. For example,
            // "/a/b/../c" ends as "/a/c".
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            const auto last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // Moves the first segment, with its leading "/", up to the next "/" into the output.
            const auto next = input.find('/', input.starts_with('/') ? 1 : 0);
            output += input.substr(0, next);
            input = next == std::string_view::npos ? std::string_view() : input.substr(next);
        }
    }
    if (query_start != std::string_view::npos) output += target.substr(query_start);
    return output;
}

}  // namespace

std::optional<WebAddress> parse_web_address(std::string_view url) {
    WebAddress address;
    int default_port = 443;
    if (url.starts_with(https_prefix)) {
        url.remove_prefix(https_prefix.size());
    } else if (url.starts_with(http_prefix)) {
        url.remove_prefix(http_prefix.size());
        address.scheme = WebScheme::http;
        default_port = 80;
    } else {
        return std::nullopt;
    }
    const auto host_end = url.find_first_of("/?#");
    const std::string_view host_part = url.substr(0, host_end);
    const auto server = read_server(host_part, default_port);
    if (!server) return std::nullopt;
    address.server = *server;
    const std::string_view rest = host_end == std::string_view::npos ? std::string_view() : url.substr(host_end);
    if (!rest.starts_with('/')) address.target.push_back('/');
    address.target += without_fragment(rest);
    return address;
}

std::optional<WebAddress> resolve_location(const WebAddress& from, std::string_view location) {
    if (location.empty()) return std::nullopt;
    // An absolute location is parsed anew and may change the scheme, the host and the port.
    if (location.starts_with(https_prefix) || location.starts_with(http_prefix)) return parse_web_address(location);
    if (location.starts_with("//")) {
        // A scheme-relative "//host/x" keeps the scheme of the address that answered.
        const std::string scheme = from.scheme == WebScheme::https ? "https:" : "http:";
        return parse_web_address(scheme + std::string(location));
    }
    WebAddress next = from;
    if (location.starts_with('/')) {
        next.target = remove_dot_segments(without_fragment(location));
        return next;
    }
    // The base path is the target without its query. A location that is only a query replaces just
    // that part: "/a/b?x" with "?y" gives "/a/b?y".
    const std::string_view from_path = std::string_view(from.target).substr(0, from.target.find('?'));
    if (location.starts_with('?')) {
        next.target = std::string(from_path) + without_fragment(location);
        return next;
    }
    if (location.find("://") != std::string_view::npos) return std::nullopt;  // another scheme
    // A relative location replaces the last segment of the base path: "/a/b?x" with "c/../d" joins
    // to "/a/c/../d" and normalises to "/a/d".
    next.target =
        remove_dot_segments(std::string(from_path.substr(0, from_path.rfind('/') + 1)) + without_fragment(location));
    return next;
}

}  // namespace kelvane::plugin::rivulo
