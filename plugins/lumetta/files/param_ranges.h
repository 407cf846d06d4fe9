#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "lumetta/effects/effect_library.h"
#include "plugin_support/host_api.h"
#include "plugin_support/param_annotations.h"

namespace kelvane::plugin::lumetta {

// The slider ranges of an effect's uniforms by full name: a built-in's from
// the "@param" comments of its own sources, an external file's from the
// positional "@param" annotations in the file as it is now; none for others.
std::map<std::string, ParamRange> slider_ranges(HostApi host, const EffectLibrary& library, uint32_t effect);

}  // namespace kelvane::plugin::lumetta
