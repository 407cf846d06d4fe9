#pragma once
// The plug-in's own section of the host configuration: read as text or as a
// JSON object, written back whole (replace) or key by key (merge).

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "plugin_support/host_api.h"
#include "plugin_support/status.h"

namespace kelvane {

enum class ConfigWrite : int32_t {
    merge = kConfigMerge,      // the text's top-level members go into the section
    replace = kConfigReplace,  // the text becomes the section
};

class PluginConfig {
public:
    // `plugin_name` is the section read (the plug-in's PluginInfo name); the
    // host writes the calling plug-in's section whatever the name.
    PluginConfig(HostApi host, std::string plugin_name);

    bool offers_reading() const;
    bool offers_writing() const;

    // The section's text, copied; nothing when there is no section or the host
    // offers no reading.
    std::optional<std::string> read_text() const;
    // The section as a JSON object; an empty object when there is none, or
    // when it does not parse or is not an object.
    nlohmann::json read_object() const;

    // unavailable without set_plugin_config; failed when the host refuses (result 0).
    Status write_text(const std::string& json_text, ConfigWrite mode) const;
    // Written compact, object keys in ascending byte order, text as UTF-8
    // (invalid bytes replaced, never an abort).
    Status write_object(const nlohmann::json& object, ConfigWrite mode) const;

    const std::string& plugin_name() const { return plugin_name_; }

private:
    HostApi host_;
    std::string plugin_name_;
};

// JSON used without exceptions: a parse failure, or a value that is not an
// object, gives nothing.
std::optional<nlohmann::json> parse_json_object(std::string_view text);
// Compact, keys in ascending byte order, invalid UTF-8 replaced.
std::string compact_json(const nlohmann::json& value);

}  // namespace kelvane
