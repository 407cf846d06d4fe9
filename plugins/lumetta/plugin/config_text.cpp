#include "lumetta/plugin/config_text.h"

#include <optional>
#include <string_view>

#include "plugin_support/json_key_search.h"

#include "platform/app_paths.h"

namespace kelvane::plugin::lumetta {
namespace {

bool is_json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

std::string config_get_string(const char* text, const char* key) {
    if (!text || !key) return {};
    std::string_view t(text);
    // Only a member's name counts: the same text inside another value is
    // followed by something other than a colon (JsonKeyMatch::spaced_colon).
    const std::optional<size_t> at = find_json_key_value(t, key, JsonKeyMatch::spaced_colon);
    if (!at) return {};
    size_t i = *at;
    while (i < t.size() && is_json_space(t[i])) ++i;
    if (i >= t.size() || t[i] != '"') return {};
    std::string value;
    for (++i; i < t.size(); ++i) {
        char c = t[i];
        if (c == '"') return value;
        if (c == '\\' && i + 1 < t.size() && (t[i + 1] == '"' || t[i + 1] == '\\')) c = t[++i];
        value += c;
    }
    return {};  // the string never closes
}

std::string default_shader_dir() {
    std::string base = platform::app_data_dir();
    if (base.empty()) return {};
    return platform::join_path(base, "kelvane/plugins/lumetta/shaders");
}

}  // namespace kelvane::plugin::lumetta
