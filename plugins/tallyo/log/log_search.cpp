/*
 * Case-sensitive substring search over lines, and a lookup of the next match that wraps to the
 * first.
 */
#include "tallyo/log/log_search.h"

#include <algorithm>

namespace kelvane::plugin::tallyo {

std::vector<int32_t> find_matches(const std::vector<LogLine>& lines, std::string_view query) {
    std::vector<int32_t> matches;
    if (query.empty()) return matches;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].text.find(query) != std::string::npos) matches.push_back(static_cast<int32_t>(i));
    }
    return matches;
}

int32_t match_at_or_after(const std::vector<int32_t>& matches, int32_t line) {
    if (matches.empty()) return -1;
    auto it = std::lower_bound(matches.begin(), matches.end(), line);
    if (it == matches.end()) return 0;
    return static_cast<int32_t>(it - matches.begin());
}

}  // namespace kelvane::plugin::tallyo
