/*
 * Joins the command lists of the five groups into one sequence for the command line and --help. A
 * compile-time check rejects a name found twice, since run_cli_verb and find_cli_verb both stop at
 * the first row whose name matches. cli_verbs sorts the lists once by kHelpOrder and keeps the
 * result, and find_cli_verb searches that sorted list.
 */
#include "devhost/cli/cli_verbs.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

#include "devhost/cli/cli_control_verb_list.h"
#include "devhost/cli/cli_pane_verb_list.h"
#include "devhost/cli/cli_report_verb_list.h"
#include "devhost/cli/cli_user_verb_list.h"
#include "devhost/cli/cli_vault_verb_list.h"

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

// The commands of every group.
constexpr std::span<const CliVerb> kGroupLists[] = {kReportVerbs, kUserVerbs, kPaneVerbs, kVaultVerbs, kControlVerbs};

// A group's table finds the row of a command by its name (run_cli_verb): no
// two commands may share one.
consteval bool names_differ() {
    // Compares each command with every other across all lists, its own list included; the address
    // check only skips a command meeting itself, so a repeat inside one list fails too.
    for (std::span<const CliVerb> list : kGroupLists) {
        for (const CliVerb& v : list) {
            for (std::span<const CliVerb> other : kGroupLists) {
                for (const CliVerb& w : other) {
                    if (&v != &w && std::string_view(v.name) == w.name) return false;
                }
            }
        }
    }
    return true;
}
static_assert(names_differ(), "two commands share a name");

// A name missing from kHelpOrder ranks at the table's end, after every listed one, and stable_sort
// leaves such commands in kGroupLists order; "help" ranks 0, "vault-delete" ranks 49.
std::vector<const CliVerb*> verbs_in_help_order() {
    std::vector<const CliVerb*> all;
    for (std::span<const CliVerb> list : kGroupLists) {
        for (const CliVerb& v : list) all.push_back(&v);
    }
    const auto rank = [](const CliVerb* v) {
        return std::distance(std::begin(kHelpOrder), std::find(std::begin(kHelpOrder), std::end(kHelpOrder), v->name));
    };
    std::stable_sort(all.begin(), all.end(), [&](const CliVerb* a, const CliVerb* b) { return rank(a) < rank(b); });
    return all;
}

}  // namespace

// The sorted vector is built on the first call and kept for the program's lifetime, so the span
// stays valid across calls.
std::span<const CliVerb* const> cli_verbs() {
    static const std::vector<const CliVerb*> verbs = verbs_in_help_order();
    return verbs;
}

// Renaming "exit" before the search makes it return quit's own row; any other unmatched name gives
// null.
const CliVerb* find_cli_verb(std::string_view name) {
    if (name == "exit") name = "quit";
    for (const CliVerb* v : cli_verbs()) {
        if (name == v->name) return v;
    }
    return nullptr;
}

}  // namespace kelvane::devhost
