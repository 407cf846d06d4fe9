#pragma once
// One pass over a log's text that cuts it into classified lines. It looks at
// 64 bytes at a time for the only bytes that matter (line feeds, the letters
// a level marker hangs on) and for any byte that asks for a closer look (NUL,
// or anything beyond ASCII), so a large log costs little more than reading it.
#include <cstddef>
#include <string_view>
#include <vector>

#include "tallyo/log/log_lines.h"
#include "tallyo/log/log_markers.h"

namespace kelvane::plugin::tallyo {

class LineScanner {
public:
    // Appends the lines of `text` to `out` as it goes; `text` must outlive the scan.
    LineScanner(std::string_view text, std::vector<LogLine>& out) : text_(text), out_(out) {}

    // Scans on from where it stopped, to the end: true. With `stop_at_unusual`,
    // stops before the first block holding a NUL or a byte beyond ASCII
    // instead: false, every line that ended before that block appended.
    bool run(bool stop_at_unusual);
    // Where the line the scan stopped in begins.
    size_t line_start() const { return line_start_; }

private:
    std::string_view text_;
    std::vector<LogLine>& out_;
    size_t block_ = 0;       // the next block to look at
    size_t line_start_ = 0;  // where the current line begins
    int best_ = kNoMarker;   // its lowest marker so far
};

// A line count to reserve for `text`: its line lengths sampled at a few
// places, with a little room, so a large log needs no growth and wastes little.
size_t estimated_line_count(std::string_view text);

}  // namespace kelvane::plugin::tallyo
