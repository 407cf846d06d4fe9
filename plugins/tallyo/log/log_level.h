#pragma once
// Log levels as the viewer tells them apart, and the colour each is shown in.
#include <cstdint>
#include <string_view>

namespace kelvane::plugin::tallyo {

enum class LogLevel : int32_t { debug = 0, info = 1, warning = 2, error = 3, other = 4 };

// The level a line's markers give. Markers are searched case-sensitively
// anywhere in the line; when several are present the most severe wins
// ("ERROR" before "[E]" before " ERR ", then the warning, info and debug
// markers in the same shape). A line without any marker is `other`.
LogLevel classify_level(std::string_view text);

// Label colours as 0xRRGGBBAA.
uint32_t level_color(LogLevel level);
inline constexpr uint32_t kCurrentMatchColor = 0xFFD93DFFu;

}  // namespace kelvane::plugin::tallyo
