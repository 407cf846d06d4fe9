#pragma once
#include <string>

namespace kelvane::plugin::lumetta {

// The value of a string member of the configuration text, found by text
// search: the first "key" (quoted) that is followed by a colon and a string,
// with its JSON escapes decoded (decode_json_string). Empty when text or key is null, when
// no such member exists, or when its string is not closed.
std::string config_get_string(const char* text, const char* key);

// Where external shader files live unless "shader_dir" says otherwise: the
// user's application-data folder followed by "/kelvane/plugins/lumetta/shaders";
// empty when there is no such folder.
std::string default_shader_dir();

}  // namespace kelvane::plugin::lumetta
