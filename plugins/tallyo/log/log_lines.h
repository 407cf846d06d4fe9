#pragma once
// Cutting a log file's text into the lines the viewer shows. The text is kept
// whole in one block and the lines point into it: a large log would otherwise
// cost one allocation per line and more than twice its size in memory.
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/large_pages.h"
#include "tallyo/log/log_level.h"

namespace kelvane::plugin::tallyo {

struct LogLine {
    std::string_view text;  // without its line feed and one trailing carriage return
    LogLevel level = LogLevel::other;
};

// The shown form of a file's text, owning its bytes, and its lines: what was
// read when it is UTF-8 without NUL bytes; otherwise a copy where every NUL
// byte (which would end the text handed to the host) and every ill-formed part
// becomes U+FFFD. Line feeds and carriage returns are never part of what is
// replaced. Checking the text and cutting it are one pass over the bytes, so
// loading a large log reads it from memory once.
class ShownText {
public:
    ShownText() = default;
    ShownText(platform::LargeBlock bytes, size_t size);

    std::string_view view() const { return {data_.get(), size_}; }
    // The lines of view(), as cut_lines gives them; the first call takes them.
    std::vector<LogLine> take_lines() { return std::move(lines_); }

private:
    platform::LargeBlock data_;
    size_t size_ = 0;
    std::vector<LogLine> lines_;
};

// The lines of `text`: a piece per line feed, the last piece kept when the
// text does not end with one, each losing one trailing carriage return, each
// classified. The lines point into `text`.
std::vector<LogLine> cut_lines(std::string_view text);

// True when both hold the same texts in the same order.
bool same_texts(const std::vector<LogLine>& a, const std::vector<LogLine>& b);

}  // namespace kelvane::plugin::tallyo
