#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kelvane::plugin::rivulo {

// What the media player is asked to open: one stream variant's address and
// the HTTP data its server expects.
struct MediaOpenRequest {
    std::string url;
    std::string user_agent;                                    // empty: not sent
    std::string referer;                                       // empty: not sent
    std::string cookies;                                       // empty: not sent
    std::vector<std::pair<std::string, std::string>> headers;  // name, value
    bool is_live = false;
    std::string title;
    // The chosen variant's picture size and total bit rate (kbit/s), 0 when
    // unknown. Variants of one HLS master share its address, so these pick the
    // master's program that the user actually chose.
    int32_t width = 0;
    int32_t height = 0;
    int32_t tbr = 0;
};

}  // namespace kelvane::plugin::rivulo
