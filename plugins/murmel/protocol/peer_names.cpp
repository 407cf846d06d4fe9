#include "murmel/protocol/peer_names.h"

#include <array>
#include <cstdint>

#include "plugin_support/utf8_cut.h"
#include "plugin_support/utf8_repair.h"

namespace kelvane::plugin::murmel {
namespace {

// Bytes of the UTF-8 sequence that starts with `lead`; the text is well formed.
size_t sequence_length(uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

uint32_t code_point(std::string_view sequence) {
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(sequence[i])); };
    switch (sequence.size()) {
        case 1:
            return byte(0);
        case 2:
            return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        case 3:
            return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        default:
            return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    }
}

bool removed(uint32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool replaced(uint32_t c) {
    return c >= 0x80 && c <= 0x9F;
}

char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    }
    return true;
}

// The shipped platform opens a device for these whatever follows the first dot.
bool is_device_name(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    static constexpr std::array<std::string_view, 4> kPlain = {"con", "prn", "aux", "nul"};
    for (std::string_view device : kPlain) {
        if (same_letters(stem, device)) return true;
    }
    if (stem.size() != 4 || stem[3] < '1' || stem[3] > '9') return false;
    return same_letters(stem.substr(0, 3), "com") || same_letters(stem.substr(0, 3), "lpt");
}

// Characters the shipped platform refuses in a file name: a received file
// named with one could not be saved there. A backslash has ended a folder
// before this and ':' is dropped, as it names a drive or a stream.
void replace_reserved_characters(std::string& name) {
    for (char& c : name) {
        if (c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*' || c == '\\') c = '_';
    }
}

void trim_trailing_dots_and_spaces(std::string& name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
}

}  // namespace

std::string clean_peer_text(std::string_view text, size_t max_bytes) {
    // Ill-formed bytes first become U+FFFD, so what follows walks whole
    // characters only.
    const std::string repaired = kelvane::utf8_repaired(text);
    std::string out;
    out.reserve(repaired.size() < 256 ? repaired.size() : 256);
    for (size_t i = 0; i < repaired.size() && out.size() <= max_bytes;) {
        const size_t length = sequence_length(static_cast<uint8_t>(repaired[i]));
        const std::string_view sequence = std::string_view(repaired).substr(i, length);
        i += length;
        const uint32_t c = code_point(sequence);
        if (removed(c)) continue;
        if (replaced(c)) {
            out += kelvane::kUtf8Replacement;
        } else {
            out += sequence;
        }
    }
    return out;
}

std::string clean_display_name(std::string_view name) {
    std::string out = clean_peer_text(name, kMaxPeerNameBytes);
    out.resize(kelvane::utf8_cut_length(out, kMaxPeerNameBytes));
    return out;
}

std::string bare_file_name(std::string_view offered) {
    const size_t slash = offered.find_last_of("/\\");
    const std::string_view leaf = slash == std::string_view::npos ? offered : offered.substr(slash + 1);
    std::string colonless(leaf);
    std::erase(colonless, ':');
    std::string name = clean_peer_text(colonless, kMaxFileNameBytes);
    replace_reserved_characters(name);
    trim_trailing_dots_and_spaces(name);
    if (is_device_name(name)) name.insert(name.begin(), '_');
    name.resize(kelvane::utf8_cut_length(name, kMaxFileNameBytes));
    // The cut may leave a dot or space at the end again.
    trim_trailing_dots_and_spaces(name);
    if (name.empty()) return "file";
    return name;
}

}  // namespace kelvane::plugin::murmel
