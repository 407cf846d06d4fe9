#include "plugin_support/command_names.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kelvane {
namespace {

struct NamedCallback {
    CommandCallback callback;
    std::vector<std::string> ids;
    std::string name;  // made when an id is added, so that reading it allocates nothing
};

// Each plug-in library links its own copy: the names of one plug-in's commands.
std::vector<NamedCallback>& named_callbacks() {
    static std::vector<NamedCallback> all;
    return all;
}

}  // namespace

void remember_command_name(CommandCallback callback, const char* id) {
    if (callback == nullptr || id == nullptr) return;
    std::vector<NamedCallback>& all = named_callbacks();
    auto it = std::find_if(all.begin(), all.end(), [&](const NamedCallback& n) { return n.callback == callback; });
    if (it == all.end()) it = all.insert(all.end(), NamedCallback{callback, {}, {}});
    // A plug-in loaded again registers the same rows again.
    if (std::find(it->ids.begin(), it->ids.end(), id) != it->ids.end()) return;
    it->ids.emplace_back(id);
    it->name = "command " + it->ids.front();
    for (size_t i = 1; i < it->ids.size(); ++i) it->name += " or " + it->ids[i];
}

const char* command_name(CommandCallback callback) noexcept {
    for (const NamedCallback& n : named_callbacks()) {
        if (n.callback == callback) return n.name.c_str();
    }
    return "a command";
}

}  // namespace kelvane
