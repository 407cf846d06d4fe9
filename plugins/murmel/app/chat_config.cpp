/*
 * Turns murmel's JSON config section into a ChatRuntimeConfig and back, and cleans names for
 * showing and announcing. read_config_json starts from defaults and takes each known key that is
 * usable, reporting rejected values with the value used instead. write_config_json merges the
 * current values into the existing section, dropping the older "node_name" key. settings_replaced
 * compares the section before and after that merge to list each key whose value would change.
 */
#include "murmel/app/chat_config.h"

#include <mutex>
#include <random>

#include <nlohmann/json.hpp>

#include "murmel/protocol/peer_names.h"
#include "platform/app_paths.h"
#include "plugin_support/json_members.h"
#include "plugin_support/plugin_config.h"
#include "plugin_support/utf8_cut.h"

namespace kelvane::plugin::murmel {

std::string default_username() {
    // Shown and announced like any name: the rule for names peers send.
    std::string name = clean_display_name(platform::env_var("COMPUTERNAME"));
    if (!name.empty()) return name;
    return "Kelvane";
}

std::string clean_room_name(std::string_view room) {
    return clean_peer_text(room);
}

std::string sanitize_username(std::string_view text) {
    return clean_username(text).name;
}

// Example: 50 bytes in which a two-byte letter starts at byte 47 makes trimmed[48] a continuation
// byte. The cut steps back to 47, giving a 47-byte name flagged as cut.
CleanedUsername clean_username(std::string_view text) {
    // The characters follow the rule for names peers send, so this side shows
    // its own name as the peers show it.
    const std::string kept = clean_peer_text(text);
    size_t begin = 0;
    size_t end = kept.size();
    while (begin < end && (kept[begin] == ' ' || kept[begin] == '\t')) ++begin;
    while (end > begin && (kept[end - 1] == ' ' || kept[end - 1] == '\t')) --end;
    std::string_view trimmed(kept.data() + begin, end - begin);
    const bool too_long = trimmed.size() > kMaxUsernameBytes;
    if (too_long) {
        size_t cut = kMaxUsernameBytes;
        while (cut > 0 && (static_cast<unsigned char>(trimmed[cut]) & 0xC0u) == 0x80u) --cut;
        // A cut after a blank would end the name in one: the next start would
        // read it trimmed, another name than the one this start announced.
        while (cut > 0 && (trimmed[cut - 1] == ' ' || trimmed[cut - 1] == '\t')) --cut;
        trimmed = trimmed.substr(0, cut);
    }
    // A name cut away to nothing still reports `cut`, although the default name replaces it.
    if (trimmed.empty()) return {default_username(), too_long};
    return {std::string(trimmed), too_long};
}

// call_once gives every caller, on any thread, the same id for the whole process. Two 32-bit draws
// make the high and low halves of the 64-bit id.
uint64_t random_node_id() {
    static std::once_flag once;
    static uint64_t id = 0;
    std::call_once(once, [] {
        std::random_device device;
        uint64_t low = device();
        uint64_t high = device();
        id = (high << 32) | (low & 0xFFFFFFFFu);
    });
    return id;
}

const char* policy_name(uint32_t policy) {
    return policy == kPolicyAutoDisconnect ? "auto_disconnect" : "prompt";
}

// Each key falls back on its own. Empty text or text that is not a JSON object yields the defaults
// with node id 0 and the standard ports.
ChatRuntimeConfig read_config_json(const std::optional<std::string>& text, const ConfigReport& report) {
    ChatRuntimeConfig config;
    config.username = default_username();
    config.node_id = 0;
    config.udp_port = kDiscoveryPort;
    config.tcp_port = kSessionPort;
    if (!text || text->empty()) return config;
    std::optional<nlohmann::json> object = kelvane::parse_json_object(*text);
    if (!object) return config;
    const ConfigReader reader(*object, report);
    reader.reject_unknown_keys({"username", "node_name", "room", "unknown_peer_policy"},
                               "one of murmel's settings (\"username\", \"room\", \"unknown_peer_policy\")");

    // An empty name is the way to ask for the older key, so only another type is a mistake.
    const nlohmann::json* username = reader.value("username");
    // A non-empty string wins over node_name. An empty string, a missing key or another type falls
    // back to node_name below.
    if (username != nullptr && username->is_string() && !username->get_ref<const std::string&>().empty()) {
        const std::string& written = username->get_ref<const std::string&>();
        const CleanedUsername cleaned = clean_username(written);
        config.username = cleaned.name;
        // The cut name is what peers see and what the section holds after quit.
        if (cleaned.cut)
            reader.reject("username",
                          "has " + std::to_string(written.size()) + " bytes, more than the " +
                              std::to_string(kMaxUsernameBytes) +
                              " a name may have (a letter outside plain ASCII takes 2 to 4)",
                          using_value(config.username));
    } else {
        if (const auto old = reader.string("node_name", config.username); old && !old->empty()) {
            config.username = sanitize_username(*old);
        }
        // Only a value of the wrong type is reported. An empty string is the accepted way to fall
        // back to node_name.
        if (username != nullptr && !username->is_string()) {
            reader.reject("username", "is not a text in double quotes", using_value(config.username));
        }
    }

    if (const auto room = reader.string("room", config.room)) config.room = clean_room_name(*room);
    // An unlisted policy value is left to the reader's one_of, and the policy stays as the default
    // config had it.
    if (const auto policy = reader.one_of("unknown_peer_policy", {"prompt", "auto_disconnect"}, "prompt")) {
        config.unknown_peer_policy = *policy == "auto_disconnect" ? kPolicyAutoDisconnect : kPolicyPrompt;
    }
    return config;
}

namespace {

// A value as written, short enough for a notification.
std::string shown_value(const nlohmann::json& value) {
    // Example: a 200-byte value shows as its first 80 bytes, cut on a UTF-8 boundary, followed by
    // "...".
    constexpr size_t kShownBytes = 80;
    const std::string text = json_members::dump_text(value);
    if (text.size() <= kShownBytes) return text;
    return std::string(utf8_prefix(text, kShownBytes)) + "...";
}

}  // namespace

// Runs write_config_json on the same input and compares key by key. Keys absent before are
// skipped, so a newly added key is never listed.
std::vector<std::string> settings_replaced(const ChatRuntimeConfig& config,
                                           const std::optional<std::string>& existing) {
    std::vector<std::string> replaced;
    if (!existing || existing->empty()) return replaced;
    const std::optional<nlohmann::json> before = kelvane::parse_json_object(*existing);
    if (!before) return replaced;
    const std::optional<nlohmann::json> after = kelvane::parse_json_object(write_config_json(config, existing));
    if (!after) return replaced;
    for (const char* key : {"username", "node_name", "room", "unknown_peer_policy"}) {
        const nlohmann::json* was = json_members::member(*before, key);
        if (was == nullptr) continue;
        const nlohmann::json* now = json_members::member(*after, key);
        // dump_text of the key gives its quoted JSON form, e.g. "\"room\"", as in the listed
        // entries.
        const std::string name = json_members::dump_text(nlohmann::json(key));
        if (now == nullptr) replaced.push_back(name + " is removed");
        else if (*now != *was)
            replaced.push_back(name + ": " + shown_value(*now) + " in place of " + shown_value(*was));
    }
    return replaced;
}

std::string write_config_json(const ChatRuntimeConfig& config, const std::optional<std::string>& existing) {
    nlohmann::json section = nlohmann::json::object();
    if (existing && !existing->empty()) {
        if (std::optional<nlohmann::json> parsed = kelvane::parse_json_object(*existing)) section = std::move(*parsed);
    }
    section["username"] = config.username;
    // username now carries the name that node_name used to give, so the older key is dropped when
    // the section is written.
    section.erase("node_name");
    section["room"] = config.room;
    section["unknown_peer_policy"] = policy_name(config.unknown_peer_policy);
    return kelvane::compact_json(section);
}

}  // namespace kelvane::plugin::murmel
