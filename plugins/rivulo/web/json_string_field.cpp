/*
 * Reads a string member of a JSON value through the shared json_members helper, with the empty
 * text as the fallback.
 */
#include "rivulo/web/json_string_field.h"

#include "plugin_support/json_members.h"

namespace kelvane::plugin::rivulo {

std::string json_string_field(const nlohmann::json& value, std::string_view key) {
    return json_members::string_or(value, key, "");
}

}  // namespace kelvane::plugin::rivulo
