#pragma once
// Finding the lines that hold the search text.
#include <cstdint>
#include <string_view>
#include <vector>

#include "tallyo/log/log_lines.h"

namespace kelvane::plugin::tallyo {

// Indices of the lines whose text contains `query` byte for byte
// (case-sensitive), ascending; none for an empty query.
std::vector<int32_t> find_matches(const std::vector<LogLine>& lines, std::string_view query);

// The index into `matches` of the first match on `line` or after it, wrapping
// to the first match when none follows; -1 when there are no matches.
int32_t match_at_or_after(const std::vector<int32_t>& matches, int32_t line);

}  // namespace kelvane::plugin::tallyo
