/*
 * Reads and writes the plug-in's configuration section through the host table. Reads go by the
 * stored name, and text that is missing or is not a JSON object becomes an empty object. Objects
 * are serialized compactly before going to the host with the chosen merge or replace mode. The
 * free helpers parse_json_object and compact_json handle the JSON work in both directions.
 */
#include "plugin_support/plugin_config.h"

#include <utility>

#include "plugin_support/json_members.h"

namespace kelvane {

PluginConfig::PluginConfig(HostApi host, std::string plugin_name) : host_(host), plugin_name_(std::move(plugin_name)) {}

bool PluginConfig::offers_reading() const {
    return host_.offers(&KelvaneHostTable::get_plugin_config);
}

bool PluginConfig::offers_writing() const {
    return host_.offers(&KelvaneHostTable::set_plugin_config);
}

std::optional<std::string> PluginConfig::read_text() const {
    return host_.get_plugin_config(plugin_name_.c_str());
}

nlohmann::json PluginConfig::read_object() const {
    const auto text = read_text();
    if (text) {
        // A section that is missing, fails to parse, or parses to a non-object such as "[1,2]" all
        // end in the same empty object below.
        if (auto object = parse_json_object(*text)) return std::move(*object);
    }
    return nlohmann::json::object();
}

Status PluginConfig::write_text(const std::string& json_text, ConfigWrite mode) const {
    const auto result = host_.set_plugin_config(json_text.c_str(), static_cast<int32_t>(mode));
    if (!result) return Status::unavailable("the host offers no set_plugin_config");
    if (*result == 0) return Status::failed("the host did not store the configuration");
    return Status::ok();
}

Status PluginConfig::write_object(const nlohmann::json& object, ConfigWrite mode) const {
    return write_text(compact_json(object), mode);
}

std::optional<nlohmann::json> parse_json_object(std::string_view text) {
    nlohmann::json value = json_members::parse_text(text);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

std::string compact_json(const nlohmann::json& value) {
    return json_members::dump_text(value);
}

}  // namespace kelvane
