#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "lumetta/effects/effect_library.h"
#include "plugin_support/host_api.h"
#include "plugin_support/logger.h"
#include "plugin_support/notifier.h"

namespace kelvane::plugin::lumetta {

// A directory is listed with room for this many entries at most.
inline constexpr int32_t kMaxListedEntries = 4096;

// The file name without its folder and without a trailing ".glsl" (a name
// that is just ".glsl" keeps it).
std::string effect_name_from_path(std::string_view path);

// The layer named after the first "@layer" in the source: background 0,
// content 1, cursor 2, scrollbar 3 (matched as prefixes, case-sensitive);
// composite (-1) for anything else or no annotation.
int32_t parse_layer_annotation(std::string_view source);

// Loads every "*.glsl" file of the shader folder that has no entry yet and
// did not fail before in the state it is in now; a file whose name ends in
// ".glsl" in another case ("Tint.GLSL") is said, once, to be passed over and
// how to rename it. `log` and `notices` are the plug-in's.
void scan_shader_dir(HostApi host, const Logger& log, const Notifier& notices, EffectLibrary& library);

// What keeps the shader folder from giving shaders: "does not exist", "is a
// file, not a folder", "cannot be read"; empty when it can be listed.
std::string shader_dir_problem(HostApi host, const std::string& dir);

// Creates the effect of one file and appends its entry; false (logged) when
// the file does not read or compile, and then said in a notification too.
[[nodiscard]] bool load_external_shader(HostApi host, const Logger& log, const Notifier& notices,
                                        EffectLibrary& library, const std::string& path);

}  // namespace kelvane::plugin::lumetta
