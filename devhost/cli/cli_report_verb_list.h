#pragma once
#include "devhost/cli/cli_verb.h"

namespace kelvane::devhost {

// The report commands: what the host and its plug-ins hold, a stream saved as
// WAV, the audio capture, the GL context replaced, a pane's state saved and
// loaded. Each is described here, apart from its handler, so that a line is
// read and --help is written without the group: CliReportVerbs runs them, from
// a table with a row for each, in this order.
inline constexpr CliVerb kReportVerbs[] = {
    {"help", 0, 0, false, "help", "list the commands"},
    {"plugins", 0, 0, false, "plugins", "list the loaded plug-ins"},
    {"commands", 0, 0, false, "commands", "list the registered commands and their keys"},
    {"panels", 0, 0, false, "panels", "list panels and dialogs"},
    {"log", 0, 0, false, "log", "print the log"},
    {"notifications", 0, 0, false, "notifications", "print the notifications shown"},
    {"urls", 0, 0, false, "urls", "print the addresses the plug-ins opened"},
    {"streams", 0, 0, false, "streams", "list the audio streams: owner, state, position, what is buffered"},
    {"wav", 2, 2, false, "wav STREAM FILE.wav", "save what an audio stream has played as a WAV file"},
    {"save-state", 2, 2, false, "save-state PLUGIN PANE", "print the plug-in's saved state for a pane"},
    {"load-state", 2, 3, true, "load-state PLUGIN PANE [JSON | --as-is TEXT]",
     "hand a state back: JSON as save-state printed it, any text as it is, else the last one saved", true, "--as-is"},
    {"config", 1, 1, false, "config PLUGIN", "print a configuration section"},
    {"faults", 0, 0, false, "faults", "print the plug-in faults the host caught"},
    {"dump", 0, 0, false, "dump", "print what each of the host's services holds"},
    {"capture", 0, 1, false, "capture [SOURCE]", "set what the audio capture hears (silence, sine[:HZ[:AMP]])"},
    {"effect-types", 1, 1, false, "effect-types none|default",
     "empty the effect chain's catalogue of effect types, or give it back its default ones"},
    {"reset-context", 0, 0, true, "reset-context", "replace the GL context (panels' reset handlers run)"},
};

}  // namespace kelvane::devhost
