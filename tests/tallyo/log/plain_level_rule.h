#pragma once
// The level rule written the plain way, for the tests of the one-pass
// classifier to agree with: the first marker of the list found anywhere in
// the line decides.
#include <string_view>
#include <utility>

#include "tallyo/log/log_level.h"

namespace kelvane::plugin::tallyo::testing {

inline LogLevel level_by_plain_rule(std::string_view line) {
    const std::pair<std::string_view, LogLevel> markers[] = {
        {"ERROR", LogLevel::error},  {"[E]", LogLevel::error},   {" ERR ", LogLevel::error},
        {"WARN", LogLevel::warning}, {"[W]", LogLevel::warning}, {" WRN ", LogLevel::warning},
        {"INFO", LogLevel::info},    {"[I]", LogLevel::info},    {" INF ", LogLevel::info},
        {"DEBUG", LogLevel::debug},  {"[D]", LogLevel::debug},   {" DBG ", LogLevel::debug},
    };
    for (const auto& [marker, level] : markers) {
        if (line.find(marker) != std::string_view::npos) return level;
    }
    return LogLevel::other;
}

}  // namespace kelvane::plugin::tallyo::testing
