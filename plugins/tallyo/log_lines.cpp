/*
 * Fills a vector of lines that own their text from a file's text, reusing entries already there
 * and reporting whether any line's text or the count changed. A line's raw bytes are shown as they
 * are when they hold no NUL and are valid UTF-8; otherwise display_text builds a copy with U+FFFD
 * in place of each NUL and each ill-formed part.
 */
#include "tallyo/log_lines.h"

#include <cstring>

#include "plugin_support/utf8_repair.h"

namespace kelvane::plugin::tallyo {

namespace {

bool shows_as_is(std::string_view raw) {
    return std::memchr(raw.data(), '\0', raw.size()) == nullptr && utf8_is_valid(raw);
}

// Puts the shown form of `raw` into `line`; true when its text changed.
bool assign_line(LogLine& line, std::string_view raw, bool fresh) {
    if (shows_as_is(raw)) {
        // An existing line with the same text is left alone, its level included, and counts as
        // unchanged.
        if (!fresh && line.text == raw) return false;
        line.text.assign(raw);
    } else {
        std::string shown = display_text(raw);
        if (!fresh && line.text == shown) return false;
        line.text = std::move(shown);
    }
    line.level = classify_level(line.text);
    return true;
}

}  // namespace

std::string display_text(std::string_view raw_line) {
    std::string out;
    out.reserve(raw_line.size());
    while (!raw_line.empty()) {
        const void* nul = std::memchr(raw_line.data(), '\0', raw_line.size());
        const size_t piece =
            nul ? static_cast<size_t>(static_cast<const char*>(nul) - raw_line.data()) : raw_line.size();
        utf8_append_repaired(out, raw_line.substr(0, piece));
        raw_line.remove_prefix(piece);
        if (!raw_line.empty()) {
            out.append(kUtf8Replacement);
            raw_line.remove_prefix(1);
        }
    }
    return out;
}

bool assign_lines(std::vector<LogLine>& lines, std::string_view text) {
    const size_t old_count = lines.size();
    bool changed = false;
    size_t count = 0;
    while (!text.empty()) {
        const void* lf = std::memchr(text.data(), '\n', text.size());
        const size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
        std::string_view raw = text.substr(0, end);
        // Without a line feed, end is the text's size, so the last piece empties the text and ends
        // the loop; a trailing line feed therefore adds no empty line.
        text.remove_prefix(lf ? end + 1 : end);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        const bool fresh = count >= old_count;
        if (fresh) lines.emplace_back();
        if (assign_line(lines[count], raw, fresh)) changed = true;
        ++count;
    }
    // Fewer lines than before also counts as a change: "a\nb\n" over three old lines keeps two.
    if (count != old_count) {
        lines.resize(count);
        changed = true;
    }
    return changed;
}

}  // namespace kelvane::plugin::tallyo
