#include "tallyo/log/log_lines.h"

#include <cstring>
#include <string>

#include "plugin_support/utf8_repair.h"

namespace kelvane::plugin::tallyo {

namespace {

size_t count_byte(std::string_view text, char byte) {
    size_t count = 0;
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); p != end;) {
        const void* hit = std::memchr(p, byte, static_cast<size_t>(end - p));
        if (hit == nullptr) break;
        ++count;
        p = static_cast<const char*>(hit) + 1;
    }
    return count;
}

}  // namespace

ShownText::ShownText(std::unique_ptr<char[]> bytes, size_t size) : data_(std::move(bytes)), size_(size) {
    if (size_ == 0) return;
    const std::string_view raw(data_.get(), size_);
    if (std::memchr(raw.data(), '\0', raw.size()) == nullptr && utf8_is_valid(raw)) return;
    // Ill-formed parts end before any ASCII byte, so repairing the whole text
    // at once never joins two lines.
    std::string shown;
    shown.reserve(raw.size() + 16);
    for (std::string_view rest = raw; !rest.empty();) {
        const void* nul = std::memchr(rest.data(), '\0', rest.size());
        const size_t piece = nul ? static_cast<size_t>(static_cast<const char*>(nul) - rest.data()) : rest.size();
        utf8_append_repaired(shown, rest.substr(0, piece));
        rest.remove_prefix(piece);
        if (!rest.empty()) {
            shown.append(kUtf8Replacement);
            rest.remove_prefix(1);
        }
    }
    size_ = shown.size();
    data_ = std::make_unique_for_overwrite<char[]>(size_ + 1);
    std::memcpy(data_.get(), shown.data(), size_);
}

std::vector<LogLine> cut_lines(std::string_view text) {
    std::vector<LogLine> lines;
    lines.reserve(count_byte(text, '\n') + 1);
    while (!text.empty()) {
        const void* lf = std::memchr(text.data(), '\n', text.size());
        const size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
        std::string_view line = text.substr(0, end);
        text.remove_prefix(lf ? end + 1 : end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(LogLine{line, classify_level(line)});
    }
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
