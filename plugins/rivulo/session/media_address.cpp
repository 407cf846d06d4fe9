/*
 * Decides which resolved media addresses may be played: it reads the scheme as FFmpeg would and
 * allows only http, https or no scheme at all.
 */
#include "rivulo/session/media_address.h"

#include <cctype>

namespace kelvane::plugin::rivulo {
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The unsigned char cast keeps tolower defined for bytes above 127.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string_view media_address_scheme(std::string_view url) {
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos) return {};
    const size_t slash = url.find('/');
    // A '/' before the first ':' makes the text a path, as in "dir/a:b", and such a path names no
    // scheme.
    if (slash != std::string_view::npos && slash < colon) return {};
    // Also "subfile,,start,0,end,0,,:" and "crypto+http:" name what FFmpeg opens.
    return url.substr(0, colon);
}

bool media_address_allowed(std::string_view url) {
    const std::string_view scheme = media_address_scheme(url);
    return scheme.empty() || equals_ignoring_case(scheme, "http") || equals_ignoring_case(scheme, "https");
}

}  // namespace kelvane::plugin::rivulo
