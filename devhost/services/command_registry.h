#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "devhost/services/service.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

class Plugin;

struct Command {
    std::string id;
    std::string description;
    CommandCallback callback = nullptr;
    void* user = nullptr;
    Plugin* owner = nullptr;
    std::string chord;  // bound chord in its one spelling, empty for none
};

enum class BindResult { bound, bad_chord, unknown_command, chord_taken };

// Commands by id, in registration order, and the key chords bound to them.
class CommandRegistry : public Service {
public:
    [[nodiscard]] bool add(Command command);  // false when the id is taken
    const Command* find(std::string_view id) const;
    const Command* find_by_chord(std::string_view chord) const;  // any spelling
    BindResult bind(std::string_view chord, std::string_view id);
    std::vector<Command> all() const { return commands_; }
    void remove_owned_by(const Plugin* owner);

    // ---- Service ----
    const char* name() const override { return "commands"; }
    void forget(Plugin& plugin) override { remove_owned_by(&plugin); }
    size_t count_owned_by(const Plugin* owner) const override;
    std::vector<std::string> dump() const override;

private:
    std::vector<Command> commands_;
};

}  // namespace kelvane::devhost
