// LogMonitor: the file named by the configuration and the saved state.
#include <string>
#include <string_view>

#include "platform/app_paths.h"
#include "plugin_support/config_reader.h"
#include "plugin_support/plugin_config.h"
#include "plugin_support/state_json.h"
#include "tallyo/plugin/log_monitor.h"

namespace kelvane::plugin::tallyo {
namespace {

// Blanks alone name no file, as an empty text does.
bool names_a_file(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") != std::string_view::npos;
}

}  // namespace

std::string LogMonitor::default_log_path() {
    const std::optional<std::string> config = PluginConfig(host, kPluginName).read_text();
    const std::string configured = json_find_string(config ? config->c_str() : nullptr, "file", "");
    // A leading "~" is the home folder, as in every plug-in's paths.
    if (names_a_file(configured)) return platform::expand_home(configured);
    // Where the terminal writes its own log.
    const std::string data_dir = platform::app_data_dir();
    const std::string fallback =
        data_dir.empty() ? std::string() : platform::join_path(data_dir, "kelvane/logs/kelvane.log");
    // A "file" that is empty, blank or not text names nothing: the terminal's log is
    // shown instead, and the person is told so, once while the configuration
    // stays as it is (an absent key is the ordinary case and says nothing).
    if (config == reported_config_) return fallback;
    reported_config_ = config;
    if (const std::optional<nlohmann::json> object = config ? parse_json_object(*config) : std::nullopt) {
        const ConfigReader reader(*object, [this](const std::string& line) { log_.warn(line); });
        const std::optional<std::string> text = reader.string("file", fallback);
        if (text && !names_a_file(*text)) reader.reject("file", "names no file", using_value(fallback));
    }
    return fallback;
}

std::string LogMonitor::save_state() const {
    StateJsonWriter writer;
    writer.add_string("file", path);
    writer.add_string("search", query);
    writer.add_bool("follow", follow);
    return writer.finish();
}

const char* LogMonitor::hand_out_state() {
    handed_out_state_ = save_state();
    return handed_out_state_.c_str();
}

void LogMonitor::load_state(const char* json) {
    if (json == nullptr) return;
    const std::string file = json_find_string(json, "file", "");
    if (!file.empty()) load_file(file.c_str());
    query = json_find_string(json, "search", "");
    follow = json_find_bool(json, "follow", false);
    if (!query.empty()) {
        run_search();
        dirty = true;
    }
    // An open panel shows what was loaded, as the footer does.
    show_search_and_follow();
}

}  // namespace kelvane::plugin::tallyo
