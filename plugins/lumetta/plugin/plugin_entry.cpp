// The library's one export.
#include "lumetta/plugin/lumetta_plugin.h"

KELVANE_EXPORT_PLUGIN(kelvane::plugin::lumetta::LumettaPlugin)
