#pragma once

// The name and key chord of one copy of the probe plug-in. The plug-in's code
// is compiled once; each copy links a definition of its own
// (probe_identity.cpp, built with that copy's PROBE_NAME and PROBE_CHORD).
namespace kelvane::devhost::probe {

extern const char* const kName;
extern const char* const kChord;

}  // namespace kelvane::devhost::probe
