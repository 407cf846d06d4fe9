#include "rivulo/plugin/plugin_settings.h"

#include <optional>
#include <string_view>

#include "plugin_support/json_members.h"
#include "plugin_support/plugin_config.h"
#include "rivulo/model/plugin_log.h"
#include "rivulo/playback/failure_causes.h"
#include "rivulo/plugin/credential_vault.h"

namespace kelvane::plugin::rivulo {
namespace {

constexpr const char* kDefaultQuality = "default_quality";
constexpr const char* kUseBrowserCookies = "use_browser_cookies";
constexpr const char* kBrowserCookieSource = "browser_cookie_source";
constexpr const char* kEnableSearch = "enable_search";
constexpr const char* kMasterVolume = "master_volume";
constexpr const char* kSidebarOpen = "sidebar_open";
constexpr const char* kBrowseProvider = "browse_provider";

// The current section, for a panel write; nothing when the host cannot both
// read and write it.
[[nodiscard]] std::optional<std::optional<std::string>> section_for_write(HostApi host) {
    const PluginConfig config(host, kPluginName);
    if (!config.offers_reading() || !config.offers_writing()) return std::nullopt;
    return config.read_text();
}

const char* c_str_or_null(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

bool is_quality_name(const std::string& name) {
    return name.empty() || name == "auto" || name == "best" || name == "1080p" || name == "720p" || name == "audio";
}

// The names the panel's sidebar writes for its providers, in its order.
bool is_browse_provider_name(const std::string& name) {
    return name.empty() || name == "Spotify" || name == "YouTube" || name == "SoundCloud" || name == "Twitch";
}

constexpr const char* kWhereToFix = ". Fix it in the \"rivulo\" section of config.json";

// What a JSON value is, in words, for a line that must not show the value.
const char* kind_of_value(const nlohmann::json& v) {
    if (v.is_number()) return "a number";
    if (v.is_boolean()) return "true or false";
    if (v.is_null()) return "null";
    if (v.is_array()) return "a list";
    if (v.is_object()) return "an object";
    return "a text";
}

// A service key older versions kept here is moved into the vault at start
// when it is a text; any other value, or an empty text, would otherwise be
// passed over without a word. The value is never shown: it may be a secret.
void report_unusable_service_keys(const nlohmann::json& section, const ConfigReport& report) {
    if (!report) return;
    for (CredentialKey key : kCredentialKeys) {
        const char* name = credential_key_name(key);
        const auto it = section.find(name);
        if (it == section.end()) continue;
        std::string problem;
        if (!it->is_string()) problem = std::string("holds ") + kind_of_value(*it) + ", not a text in double quotes";
        else if (it->get_ref<const std::string&>().empty()) problem = "is empty";
        else continue;
        report("Configuration key " + json_members::dump_text(nlohmann::json(name)) + " " + problem +
               "; it is ignored. Store the " + credential_plain_name(key) + " with rivulo.set_" + name +
               " and remove the key");
    }
}

// A text value; another type is reported with `fallback` as what happens instead.
std::optional<std::string> text_setting(const ConfigReader& reader, std::string_view key, std::string_view fallback) {
    const nlohmann::json* v = reader.value(key);
    if (v == nullptr) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    reader.reject(key, "is not a text in double quotes", fallback);
    return std::nullopt;
}

// A text that is not a JSON object (a host hands over what it stored, which
// normally is one) is still searched key by key, as it always was.
RivuloSettings search_settings(const char* section) {
    RivuloSettings s;
    s.default_quality = json_find_string(section, kDefaultQuality, "");
    s.use_browser_cookies = json_find_bool(section, kUseBrowserCookies, false);
    s.browser_cookie_source = json_find_string(section, kBrowserCookieSource, "");
    s.enable_search = json_find_bool(section, kEnableSearch, true);
    s.master_volume = json_find_float(section, kMasterVolume, -1.0f);
    s.sidebar_open = json_find_bool(section, kSidebarOpen, true);
    s.browse_provider = json_find_string(section, kBrowseProvider, "");
    return s;
}

}  // namespace

RivuloSettings read_settings(const char* section, const ConfigReport& given_report) {
    RivuloSettings s;
    if (section == nullptr) return s;
    const std::optional<nlohmann::json> object = parse_json_object(section);
    if (!object) return search_settings(section);
    // Every line says where the value it names is written.
    const ConfigReport report =
        given_report ? ConfigReport([&given_report](const std::string& line) { given_report(line + kWhereToFix); })
                     : ConfigReport();
    const ConfigReader reader(*object, report);
    reader.reject_unknown_keys(
        {kDefaultQuality, kUseBrowserCookies, kBrowserCookieSource, kEnableSearch, kMasterVolume, kSidebarOpen,
         kBrowseProvider, "yt_dlp_path",
         // Kept in plain text by older versions; moved into the vault at start.
         "youtube_api_key", "twitch_client_id", "twitch_app_access_token", "soundcloud_client_id"},
        "a rivulo setting");
    report_unusable_service_keys(*object, report);
    if (auto v = reader.string(kDefaultQuality, "auto")) {
        s.default_quality = *v;
        if (!is_quality_name(s.default_quality)) {
            // Kept as written: the session reads any other name as automatic.
            reader.reject(kDefaultQuality, "is not one of \"auto\", \"best\", \"1080p\", \"720p\", \"audio\"",
                          "using \"auto\"");
        }
    }
    if (auto v = reader.boolean(kUseBrowserCookies, s.use_browser_cookies)) s.use_browser_cookies = *v;
    if (auto v = text_setting(reader, kBrowserCookieSource, "no browser's cookies are passed to yt-dlp")) {
        s.browser_cookie_source = *v;
        if (!s.browser_cookie_source.empty() && !is_cookie_browser(s.browser_cookie_source)) {
            // Passed on as written: a newer yt-dlp may know a browser this list
            // does not. A name on the list is put to the yt-dlp in use at start.
            reader.reject(kBrowserCookieSource,
                          std::string("is not one of the browsers rivulo knows yt-dlp to take cookies from "
                                      "(rivulo's own list: ") +
                              kCookieBrowserNames + "; the yt-dlp installed may know more or fewer)",
                          s.use_browser_cookies
                              ? "it is passed to yt-dlp as written, and a link yt-dlp refuses for it says so"
                              : "it is not used while \"use_browser_cookies\" is false");
        }
    }
    if (auto v = reader.boolean(kEnableSearch, s.enable_search)) s.enable_search = *v;
    if (const nlohmann::json* v = reader.value(kMasterVolume)) {
        // Any number is kept (the panel writes carry it); only 0 to 1 is applied.
        const std::optional<double> volume = json_members::number(*v);
        if (volume) s.master_volume = json_members::to_float(*volume);
        if (!volume || !is_master_volume(s.master_volume)) {
            reader.reject(kMasterVolume, "is not a number from 0 to 1", "the host's volume is left as it is");
        }
    }
    if (auto v = reader.boolean(kSidebarOpen, s.sidebar_open)) s.sidebar_open = *v;
    if (auto v = reader.string(kBrowseProvider, "Spotify")) {
        s.browse_provider = *v;
        if (!is_browse_provider_name(s.browse_provider)) {
            // Kept as written, as the panel writes carry it: the panel only
            // takes a name it knows and otherwise starts on its default.
            reader.reject(kBrowseProvider, "is not one of \"Spotify\", \"YouTube\", \"SoundCloud\", \"Twitch\"",
                          "using \"Spotify\"");
        }
    }
    return s;
}

bool is_master_volume(float volume) {
    // NaN fails both comparisons.
    return volume >= 0.0f && volume <= 1.0f;
}

void copy_config_keys(const char* section, StateJsonWriter& writer, ReplacedKeys replaced) {
    if (section == nullptr) return;
    const RivuloSettings s = read_settings(section);
    if (!s.default_quality.empty()) writer.add_string(kDefaultQuality, s.default_quality);
    if (s.use_browser_cookies) writer.add_bool(kUseBrowserCookies, true);
    if (!s.browser_cookie_source.empty()) writer.add_string(kBrowserCookieSource, s.browser_cookie_source);
    if (!s.enable_search) writer.add_bool(kEnableSearch, false);
    if (!replaced.master_volume && s.master_volume >= 0.0f) writer.add_float(kMasterVolume, s.master_volume);
    if (!replaced.sidebar_open && s.sidebar_open) writer.add_bool(kSidebarOpen, true);
    if (!replaced.browse_provider && !s.browse_provider.empty()) writer.add_string(kBrowseProvider, s.browse_provider);
}

std::string master_volume_config(const char* section, float volume) {
    StateJsonWriter writer;
    copy_config_keys(section, writer, ReplacedKeys{.master_volume = true});
    writer.add_float(kMasterVolume, volume);
    return writer.finish();
}

std::string sidebar_state_config(const char* section, bool open, const char* provider) {
    const bool new_provider = provider != nullptr && *provider != '\0';
    StateJsonWriter writer;
    copy_config_keys(section, writer, ReplacedKeys{.sidebar_open = true, .browse_provider = new_provider});
    writer.add_bool(kSidebarOpen, open);
    if (new_provider) writer.add_string(kBrowseProvider, provider);
    return writer.finish();
}

void save_master_volume(HostApi host, float volume) {
    const auto section = section_for_write(host);
    if (!section) return;
    // Not read: a refused write keeps the section the host had; the panel goes on with the new value.
    (void)PluginConfig(host, kPluginName)
        .write_text(master_volume_config(c_str_or_null(*section), volume), ConfigWrite::merge);
}

void save_sidebar_state(HostApi host, bool open, const char* provider) {
    const auto section = section_for_write(host);
    if (!section) return;
    // Not read, as above.
    (void)PluginConfig(host, kPluginName)
        .write_text(sidebar_state_config(c_str_or_null(*section), open, provider), ConfigWrite::merge);
}

}  // namespace kelvane::plugin::rivulo
