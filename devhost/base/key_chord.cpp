/*
 * Converts between text key chords and GLFW key codes with modifier bits. parse_key_chord splits
 * on '+', turns every piece but the last into a modifier bit and resolves the last piece by name
 * or as a raw code. format_key_chord writes modifiers in the fixed order Ctrl, Shift, Alt, Super
 * and picks a name, F-key, character or number for the key so that parsing its output yields the
 * same chord.
 */
#include "devhost/base/key_chord.h"

#include <array>
#include <cctype>
#include <charconv>
#include <utility>
#include <vector>

namespace kelvane::devhost {
namespace {

struct NamedKey {
    const char* name;
    int32_t code;
};

constexpr std::array kNamedKeys = {
    NamedKey{"Space", 32},      NamedKey{"Escape", 256}, NamedKey{"Enter", 257},  NamedKey{"Tab", 258},
    NamedKey{"Backspace", 259}, NamedKey{"Insert", 260}, NamedKey{"Delete", 261}, NamedKey{"Right", 262},
    NamedKey{"Left", 263},      NamedKey{"Down", 264},   NamedKey{"Up", 265},     NamedKey{"PageUp", 266},
    NamedKey{"PageDown", 267},  NamedKey{"Home", 268},   NamedKey{"End", 269},
};

// Aliases are rewritten to their canonical name before the named-key search, so "esc" finds
// Escape.
constexpr std::array kAliases = {
    std::pair<const char*, const char*>{"Esc", "Escape"},
    std::pair<const char*, const char*>{"Return", "Enter"},
    std::pair<const char*, const char*>{"Del", "Delete"},
};

// Compares ASCII letters without case; chars go through unsigned char because tolower on a
// negative value is undefined.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Printable characters that have a GLFW key of their own (US layout).
bool is_glfw_printable(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           std::string_view(" ',-./;=[\\]`").find(c) != std::string_view::npos;
}

// An unknown modifier name gives nothing, which makes the whole chord fail to parse.
std::optional<int32_t> modifier_bit(std::string_view name) {
    if (iequals(name, "Ctrl") || iequals(name, "Control")) return kModControl;
    if (iequals(name, "Shift")) return kModShift;
    if (iequals(name, "Alt")) return kModAlt;
    if (iequals(name, "Super") || iequals(name, "Cmd") || iequals(name, "Meta")) return kModSuper;
    return std::nullopt;
}

std::vector<std::string_view> split_plus(std::string_view text) {
    // '+' is a key too: "Ctrl++" is Ctrl with the '+' character (not a GLFW key,
    // so it fails later), and a trailing empty piece is an error.
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        // A '+' splits only after a non-empty piece: "Ctrl++" gives {"Ctrl", "+"}, while "Ctrl+"
        // gives {"Ctrl", ""} and empty text gives {""}, both failing on the empty key.
        if (i == text.size() || (text[i] == '+' && i > start)) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

}  // namespace

std::optional<int32_t> key_code_from_name(std::string_view name) {
    if (name.empty()) return std::nullopt;
    // One character is upper-cased first, so "k" and "K" both give 75; a character without a GLFW
    // key of its own fails.
    if (name.size() == 1) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        if (is_glfw_printable(c)) return static_cast<int32_t>(static_cast<unsigned char>(c));
        return std::nullopt;
    }
    for (const auto& [alias, real] : kAliases) {
        if (iequals(name, alias)) name = real;
    }
    for (const NamedKey& k : kNamedKeys) {
        if (iequals(name, k.name)) return k.code;
    }
    // "F" plus one or two digits from 1 to 25: "F12" gives n = 12 and code 301; "F0", "F26" and
    // "Fx" fail.
    if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3) {
        int n = 0;
        auto [p, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
        if (ec == std::errc() && p == name.data() + name.size() && n >= 1 && n <= 25) return 289 + n;
    }
    return std::nullopt;
}

std::optional<KeyChord> parse_key_chord(std::string_view text) {
    std::vector<std::string_view> parts = split_plus(text);
    if (parts.empty()) return std::nullopt;
    KeyChord chord;
    // Every piece before the last must be a modifier; repeating one ORs in the same bit.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        auto bit = modifier_bit(parts[i]);
        if (!bit) return std::nullopt;
        chord.mods |= *bit;
    }
    std::string_view key = parts.back();
    // Names win over numbers: "5" is the '5' key (code 53), so a raw single-digit code must be
    // written with a leading zero, e.g. "05" for code 5.
    if (auto code = key_code_from_name(key)) {
        chord.key = *code;
        return chord;
    }
    int n = 0;
    auto [p, ec] = std::from_chars(key.data(), key.data() + key.size(), n);
    // Raw codes are taken only from 1 to 348; 0 and negatives fail.
    if (ec == std::errc() && p == key.data() + key.size() && n > 0 && n <= 348) {
        chord.key = n;
        return chord;
    }
    return std::nullopt;
}

std::string format_key_chord(const KeyChord& chord) {
    std::string out;
    // The fixed order makes the output canonical whatever order the modifiers were parsed in.
    if (chord.mods & kModControl) out += "Ctrl+";
    if (chord.mods & kModShift) out += "Shift+";
    if (chord.mods & kModAlt) out += "Alt+";
    if (chord.mods & kModSuper) out += "Super+";
    for (const NamedKey& k : kNamedKeys) {
        if (k.code == chord.key) return out + k.name;
    }
    // The inverse of key_code_from_name's 289 + n: code 301 prints as "F12".
    if (chord.key >= 290 && chord.key <= 314) return out + "F" + std::to_string(chord.key - 289);
    // Only a character that names its own key reads back as that key; any
    // other code (a lower-case letter, '@', DEL) keeps its number, with a
    // leading zero where a single digit would read as that digit's key.
    if (chord.key > 32 && chord.key < 128 && is_glfw_printable(static_cast<char>(chord.key)))
        return out + static_cast<char>(chord.key);
    // Code 5 prints as "05", which parses back as raw code 5 rather than the '5' key; code 97
    // prints as "97".
    if (chord.key >= 0 && chord.key < 10) out += '0';
    return out + std::to_string(chord.key);
}

}  // namespace kelvane::devhost
