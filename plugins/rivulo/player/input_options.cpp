/*
 * Builds the FFmpeg demuxer options for one request. URL tests decide whether the network set
 * (reconnects, read time-out, probing limits, protocol whitelist) is added. The caller's user
 * agent, referer, cookies and headers follow, with line breaks removed so that no value can start
 * a header of its own.
 */
#include "rivulo/player/input_options.h"

#include <algorithm>
#include <cctype>

namespace kelvane::plugin::rivulo {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return out;
}

bool is_http_url(std::string_view url) {
    std::string l = lower(url.substr(0, 8));
    return l.starts_with("http://") || l.starts_with("https://");
}

}  // namespace

bool is_network_url(std::string_view url) {
    // Example: "/media/List.M3U8" counts as network even though it is a local path.
    return is_http_url(url) || lower(url).find(".m3u8") != std::string::npos;
}

bool is_hls_input(std::string_view url, const char* demuxer_name) {
    if (!is_network_url(url)) return false;
    // With no demuxer name to check, a network URL is taken for HLS.
    if (!demuxer_name || !*demuxer_name) return true;
    std::string_view name(demuxer_name);
    return name.find("hls") != std::string_view::npos || name.find("applehttp") != std::string_view::npos;
}

std::string without_line_breaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n') out.push_back(c);
    }
    return out;
}

std::string protocol_whitelist_for(std::string_view url) {
    // "crypto" reads AES-128 encrypted HLS segments through the other protocols.
    return is_http_url(url) ? "http,https,tls,tcp,crypto" : "file,crypto";
}

InputOptions input_options_for(const MediaOpenRequest& request) {
    InputOptions out;
    auto add = [&](const char* key, std::string value) { out.options.push_back({key, std::move(value)}); };
    // A live request gets the network set even when its address passes neither URL test.
    if (request.is_live || is_network_url(request.url)) {
        out.network = true;
        add("reconnect", "1");
        add("reconnect_streamed", "1");
        add("reconnect_on_network_error", "1");
        add("reconnect_on_http_error", "4xx,5xx");
        add("reconnect_delay_max", "2");
        add("rw_timeout", "15000000");
        add("http_persistent", "0");
        // "genpts" has FFmpeg fill in missing packet timestamps; "discardcorrupt" drops packets
        // flagged as corrupt.
        add("fflags", "+discardcorrupt+genpts");
        add("analyzeduration", "3000000");
        add("probesize", "2097152");
        add("protocol_whitelist", protocol_whitelist_for(request.url));
    }
    std::string user_agent = without_line_breaks(request.user_agent);
    std::string referer = without_line_breaks(request.referer);
    // The cookie text is FFmpeg's own list, one cookie a line: its line feeds
    // separate cookies and never reach a request; a carriage return has no place in it.
    std::string cookies;
    for (char c : request.cookies) {
        if (c != '\r') cookies.push_back(c);
    }
    // Empty values are left out, so no option is set to an empty string.
    if (!user_agent.empty()) add("user_agent", std::move(user_agent));
    if (!referer.empty()) add("referer", std::move(referer));
    if (!cookies.empty()) add("cookies", std::move(cookies));
    std::string headers;
    for (const auto& [raw_name, raw_value] : request.headers) {
        std::string name = without_line_breaks(raw_name);
        // A header whose name is empty once cleaned is skipped; an empty value still gives "Name:
        // ".
        if (name.empty()) continue;
        // Example: {"X-Token", "a\nb"} becomes "X-Token: ab\r\n", and all headers are joined into
        // one option.
        headers += name + ": " + without_line_breaks(raw_value) + "\r\n";
    }
    if (!headers.empty()) add("headers", std::move(headers));
    return out;
}

}  // namespace kelvane::plugin::rivulo
