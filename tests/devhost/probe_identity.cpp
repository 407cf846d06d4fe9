/*
 * Defines this copy's probe name and key chord from the build's PROBE_NAME and PROBE_CHORD.
 */
#include "tests/devhost/probe_identity.h"

namespace kelvane::devhost::probe {

const char* const kName = PROBE_NAME;
const char* const kChord = PROBE_CHORD;

}  // namespace kelvane::devhost::probe
