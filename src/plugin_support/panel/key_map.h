#pragma once
// A panel's keys as a table: chord -> action, read from top to bottom. A
// press or a repeat of a bound chord gives its action; Caps Lock and Num Lock
// change no binding; releases and unbound keys give nothing, so the host
// passes them on.
//
//   enum class Key { play, search };
//   const KeyMap<Key> keys = {{{keys::kSpace}, Key::play}, {{keys::kK, keys::kControl}, Key::search}};
//   callbacks.on_key(panel_id, key_handler(keys, [this](Key k) { run(k); }));

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "plugin_support/panel/callback_table.h"

namespace kelvane {

// GLFW codes, as the host reports them.
namespace keys {
inline constexpr int32_t kSpace = 32, kSlash = 47, kA = 65, kB = 66, kD = 68, kF = 70, kK = 75, kL = 76, kM = 77,
                         kN = 78, kP = 80, kQ = 81, kR = 82, kS = 83, kV = 86;
inline constexpr int32_t kEscape = 256, kEnter = 257, kTab = 258, kBackspace = 259, kDelete = 261, kRight = 262,
                         kLeft = 263, kDown = 264, kUp = 265, kPageUp = 266, kPageDown = 267, kHome = 268, kEnd = 269;
inline constexpr int32_t kShift = 0x01, kControl = 0x02, kAlt = 0x04, kSuper = 0x08;
inline constexpr int32_t kCapsLock = 0x10, kNumLock = 0x20;
inline constexpr int32_t kRelease = 0, kPress = 1, kRepeat = 2;
}  // namespace keys

struct KeyChord {
    int32_t key = 0;
    int32_t mods = 0;  // exactly these modifiers (lock keys aside)
    // Also bound while further modifiers are held besides `mods` (Enter that
    // still submits with Shift held, say).
    bool allow_extra_mods = false;

    bool matches(int32_t key_code, int32_t held_mods) const {
        if (key_code != key) return false;
        return allow_extra_mods ? (held_mods & mods) == mods : held_mods == mods;
    }
};

template <class Action>
class KeyMap {
public:
    struct Binding {
        KeyChord chord;
        Action action;
    };

    KeyMap(std::initializer_list<Binding> bindings) : bindings_(bindings) {}

    // The first binding of the pressed chord.
    std::optional<Action> find(const KeyPress& press) const {
        if (press.action != keys::kPress && press.action != keys::kRepeat) return std::nullopt;
        const int32_t mods = press.mods & ~(keys::kCapsLock | keys::kNumLock);
        for (const Binding& b : bindings_) {
            if (b.chord.matches(press.key, mods)) return b.action;
        }
        return std::nullopt;
    }

private:
    std::vector<Binding> bindings_;
};

// A panel key handler (CallbackTable::on_key) that runs `run(action)` for a
// bound chord and reports it used; the map is copied into the handler.
template <class Action, class Run>
std::function<bool(const KeyPress&)> key_handler(KeyMap<Action> map, Run run) {
    return [map = std::move(map), run = std::move(run)](const KeyPress& press) {
        const std::optional<Action> action = map.find(press);
        if (!action) return false;
        run(*action);
        return true;
    };
}

}  // namespace kelvane
