#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane::devhost {

// GLFW modifier bits, as the panel key handlers receive them.
constexpr int32_t kModShift = 0x01;
constexpr int32_t kModControl = 0x02;
constexpr int32_t kModAlt = 0x04;
constexpr int32_t kModSuper = 0x08;
constexpr int32_t kModCapsLock = 0x10;
constexpr int32_t kModNumLock = 0x20;

// GLFW key actions.
constexpr int32_t kKeyRelease = 0;
constexpr int32_t kKeyPress = 1;
constexpr int32_t kKeyRepeat = 2;

// A few GLFW key codes the host itself acts on.
constexpr int32_t kKeySpace = 32;
constexpr int32_t kKeyEscape = 256;
constexpr int32_t kKeyEnter = 257;
constexpr int32_t kKeyTab = 258;
constexpr int32_t kKeyBackspace = 259;
constexpr int32_t kKeyRight = 262;
constexpr int32_t kKeyLeft = 263;
constexpr int32_t kKeyDown = 264;
constexpr int32_t kKeyUp = 265;

// A key with its modifiers, e.g. "Ctrl+Shift+F" -> {Ctrl|Shift, 70}.
struct KeyChord {
    int32_t mods = 0;
    int32_t key = 0;  // GLFW key code
};

// Parses "Ctrl+Shift+]", "Alt+Enter", "Escape", "k" ... Modifier names are
// case-insensitive (Ctrl/Control, Shift, Alt, Super/Cmd); the key is one
// printable character or a key name (Enter, Tab, Up, F5, ...). A number is
// taken as a raw GLFW key code.
std::optional<KeyChord> parse_key_chord(std::string_view text);

// The one spelling of a chord, so "shift+ctrl+f" and "Ctrl+Shift+F" match;
// parse_key_chord reads it back as the same chord.
std::string format_key_chord(const KeyChord& chord);

// GLFW code of a key name ("A", "Enter", "F12", "/"), or nothing.
std::optional<int32_t> key_code_from_name(std::string_view name);

}  // namespace kelvane::devhost
