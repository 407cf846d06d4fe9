#include "devhost/services/command_registry.h"

#include <algorithm>

#include "devhost/base/key_chord.h"
#include "devhost/base/plugin.h"

namespace kelvane::devhost {

bool CommandRegistry::add(Command command) {
    if (find(command.id)) return false;
    commands_.push_back(std::move(command));
    return true;
}

const Command* CommandRegistry::find(std::string_view id) const {
    for (const Command& c : commands_) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

const Command* CommandRegistry::find_by_chord(std::string_view chord) const {
    auto parsed = parse_key_chord(chord);
    if (!parsed) return nullptr;
    std::string spelled = format_key_chord(*parsed);
    for (const Command& c : commands_) {
        if (c.chord == spelled) return &c;
    }
    return nullptr;
}

BindResult CommandRegistry::bind(std::string_view chord, std::string_view id) {
    auto parsed = parse_key_chord(chord);
    if (!parsed) return BindResult::bad_chord;
    auto it = std::find_if(commands_.begin(), commands_.end(), [&](const Command& c) { return c.id == id; });
    if (it == commands_.end()) return BindResult::unknown_command;
    std::string spelled = format_key_chord(*parsed);
    const Command* holder = find_by_chord(spelled);
    if (holder && holder->id != id) return BindResult::chord_taken;
    it->chord = spelled;
    return BindResult::bound;
}

void CommandRegistry::remove_owned_by(const Plugin* owner) {
    std::erase_if(commands_, [&](const Command& c) { return c.owner == owner; });
}

size_t CommandRegistry::count_owned_by(const Plugin* owner) const {
    return static_cast<size_t>(
        std::count_if(commands_.begin(), commands_.end(), [&](const Command& c) { return c.owner == owner; }));
}

std::vector<std::string> CommandRegistry::dump() const {
    std::vector<std::string> out;
    for (const Command& c : commands_) {
        out.push_back(c.id + (c.chord.empty() ? std::string() : " [" + c.chord + "]") + " " + c.owner->name());
    }
    return out;
}

}  // namespace kelvane::devhost
