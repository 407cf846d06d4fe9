// The plug-in library's one export.
#include "rivulo/plugin/rivulo_entry.h"

KELVANE_EXPORT_PLUGIN(kelvane::plugin::rivulo::RivuloEntry)
