#include "tallyo/log/log_lines.h"

#include <cstring>
#include <string>

#include "platform/large_pages.h"
#include "plugin_support/utf8_repair.h"
#include "tallyo/log/line_scanner.h"

namespace kelvane::plugin::tallyo {

ShownText::ShownText(platform::LargeBlock bytes, size_t size) : data_(std::move(bytes)), size_(size) {
    const std::string_view raw = view();
    lines_.reserve(estimated_line_count(raw));
    platform::advise_large_pages(lines_.data(), lines_.capacity() * sizeof(LogLine));
    // Most logs are plain ASCII: then the cut is all there is to do.
    LineScanner scan(raw, lines_);
    if (scan.run(true)) return;
    // Everything before the line the scan stopped in is ASCII.
    const std::string_view rest = raw.substr(scan.line_start());
    if (std::memchr(rest.data(), '\0', rest.size()) == nullptr && utf8_is_valid(rest)) {
        scan.run(false);
        return;
    }
    // Ill-formed parts end before any ASCII byte, so repairing the whole text
    // at once never joins two lines.
    std::string shown;
    shown.reserve(raw.size() + 16);
    for (std::string_view left = raw; !left.empty();) {
        const void* nul = std::memchr(left.data(), '\0', left.size());
        const size_t piece = nul ? static_cast<size_t>(static_cast<const char*>(nul) - left.data()) : left.size();
        utf8_append_repaired(shown, left.substr(0, piece));
        left.remove_prefix(piece);
        if (!left.empty()) {
            shown.append(kUtf8Replacement);
            left.remove_prefix(1);
        }
    }
    size_ = shown.size();
    data_ = platform::allocate_large_block(size_ + 1);
    std::memcpy(data_.get(), shown.data(), size_);
    lines_.clear();
    LineScanner(view(), lines_).run(false);
}

std::vector<LogLine> cut_lines(std::string_view text) {
    std::vector<LogLine> lines;
    lines.reserve(estimated_line_count(text));
    LineScanner(text, lines).run(false);
    return lines;
}

bool same_texts(const std::vector<LogLine>& a, const std::vector<LogLine>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].text != b[i].text) return false;
    }
    return true;
}

}  // namespace kelvane::plugin::tallyo
