#include "devhost/cli/cli_verbs.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "devhost/cli/cli_control_verbs.h"
#include "devhost/cli/cli_pane_verbs.h"
#include "devhost/cli/cli_report_verbs.h"
#include "devhost/cli/cli_user_verbs.h"
#include "devhost/cli/cli_vault_verbs.h"

namespace kelvane::devhost {
namespace {

// The order --help lists the commands in, across the groups; a command left
// out here comes last.
constexpr std::string_view kHelpOrder[] = {
    "help",         "plugins",      "commands",     "run",           "key",       "open",          "panels",
    "tree",         "click",        "type",         "replace",       "select",    "activate",      "toggle",
    "slide",        "focus",        "close",        "drop",          "canvas",    "pane-add",      "pane-picture",
    "pane-focus",   "pane-close",   "pane-time",    "pane",          "effects",   "attach",        "detach",
    "windows",      "window-slide", "window-close", "clipboard",     "log",       "notifications", "urls",
    "event",        "frames",       "wait",         "wait-log",      "wait-gone", "frame-stats",   "echo",
    "streams",      "wav",          "save-state",   "load-state",    "config",    "faults",        "dump",
    "vault-delete", "capture",      "effect-types", "reset-context", "quit",
};

template <class Group>
void add_rows(std::vector<const CliVerb*>& out, std::span<const CliVerbRow<Group>> rows) {
    for (const CliVerbRow<Group>& row : rows) out.push_back(&row.verb);
}

std::vector<const CliVerb*> verbs_in_help_order() {
    std::vector<const CliVerb*> all;
    add_rows(all, CliReportVerbs::table());
    add_rows(all, CliUserVerbs::table());
    add_rows(all, CliPaneVerbs::table());
    add_rows(all, CliVaultVerbs::table());
    add_rows(all, CliControlVerbs::table());
    const auto rank = [](const CliVerb* v) {
        return std::distance(std::begin(kHelpOrder), std::find(std::begin(kHelpOrder), std::end(kHelpOrder), v->name));
    };
    std::stable_sort(all.begin(), all.end(), [&](const CliVerb* a, const CliVerb* b) { return rank(a) < rank(b); });
    return all;
}

}  // namespace

std::span<const CliVerb* const> cli_verbs() {
    static const std::vector<const CliVerb*> verbs = verbs_in_help_order();
    return verbs;
}

const CliVerb* find_cli_verb(std::string_view name) {
    if (name == "exit") name = "quit";
    for (const CliVerb* v : cli_verbs()) {
        if (name == v->name) return v;
    }
    return nullptr;
}

}  // namespace kelvane::devhost
