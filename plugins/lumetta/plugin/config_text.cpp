#include "lumetta/plugin/config_text.h"

#include <optional>

#include "plugin_support/state_json.h"

#include "platform/app_paths.h"

namespace kelvane::plugin::lumetta {
std::string config_get_string(const char* text, const char* key) {
    if (!text || !key) return {};
    // Only a member's name counts: the same text inside another value is
    // followed by something other than a colon (JsonKeyMatch::spaced_colon).
    std::optional<JsonStringValue> value =
        json_find_string_value(text, key, JsonLookup{JsonKeyMatch::spaced_colon, kJsonSpace});
    if (!value || !value->closed) return {};
    return std::move(value->text);
}

std::string default_shader_dir() {
    std::string base = platform::app_data_dir();
    if (base.empty()) return {};
    return platform::join_path(base, "kelvane/plugins/lumetta/shaders");
}

}  // namespace kelvane::plugin::lumetta
