#pragma once
// Why a search failed, in words for the user and for the log.

#include <string>

namespace kelvane::plugin::rivulo {

struct SearchError {
    std::string provider;  // the failing back-end's display name, e.g. "YouTube (yt-dlp)"
    std::string message;   // one short line for the user
    std::string detail;    // the diagnostic behind it; may be empty
    bool retryable = false;
};

}  // namespace kelvane::plugin::rivulo
