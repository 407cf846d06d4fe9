// rivulo's texts kept by the host: a pane's saved state and the plug-in's
// configuration section (both read from the whole input, which may hold the
// keys of either). What a pane's state reads as must come back unchanged
// through its own text; the panels' configuration writes must carry every
// key they keep; and older plaintext credentials must end up in the vault
// as the section named them.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/support/fuzz_text.h"
#include "plugin_support/state_json.h"
#include "plugin_support/utf8_repair.h"
#include "rivulo/plugin/legacy_secrets.h"
#include "rivulo/plugin/plugin_settings.h"
#include "rivulo/plugin/saved_pane.h"

using namespace kelvane::plugin::rivulo;

namespace {

using kelvane::fuzz::fail;

bool same_item(const QueueItem& a, const QueueItem& b) {
    return a.kind == b.kind && a.uri == b.uri && a.title == b.title && a.subtitle == b.subtitle &&
           a.duration_ms == b.duration_ms && a.is_live == b.is_live;
}

void check_saved_pane(const std::string& text) {
    const SavedPane pane = read_saved_pane(text.c_str());
    const std::string written = write_saved_pane(pane);
    if (!nlohmann::json::parse(written, nullptr, false).is_object()) fail("a saved state that is not a JSON object");
    const SavedPane back = read_saved_pane(written.c_str());
    // Texts found by search need not be UTF-8; what is written is, with U+FFFD for each ill-formed part.
    if (back.url != kelvane::utf8_repaired(pane.url) || back.quality != pane.quality ||
        back.search_provider != kelvane::utf8_repaired(pane.search_provider) || back.repeat_mode != pane.repeat_mode ||
        back.shuffle != pane.shuffle) {
        fail("a pane's state reads back otherwise");
    }
    // Six significant digits are written; what JSON cannot hold comes back as the default.
    const float expected_volume = std::isfinite(pane.volume) ? pane.volume : 1.0f;
    if (!(std::fabs(back.volume - expected_volume) <= 1e-5f * std::fmax(1.0f, std::fabs(expected_volume))))
        fail("the volume reads back otherwise");
    if (back.queue.size() != pane.queue.size()) fail("queue items lost or added");
    for (size_t i = 0; i < pane.queue.size(); ++i) {
        if (!same_item(back.queue[i], pane.queue[i])) fail("a queue item reads back otherwise");
    }
}

// A panel write: a JSON object naming each key once, the carried keys under
// their conditions with the values read (U+FFFD for each ill-formed part of a
// text that was not UTF-8), and the new values.
void check_panel_write(const std::string& written, const RivuloSettings& read, const nlohmann::json& expected) {
    std::map<std::string, int> names;
    const nlohmann::json object = nlohmann::json::parse(
        written,
        [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& value) {
            if (depth == 1 && event == nlohmann::json::parse_event_t::key) ++names[value.get<std::string>()];
            return true;
        },
        false);
    if (!object.is_object()) fail("a configuration write that is not a JSON object");
    for (const auto& [name, count] : names) {
        if (count != 1) fail("a configuration write names a key twice");
    }
    nlohmann::json carried = nlohmann::json::object();
    if (!read.default_quality.empty()) carried["default_quality"] = kelvane::utf8_repaired(read.default_quality);
    if (read.use_browser_cookies) carried["use_browser_cookies"] = true;
    if (!read.browser_cookie_source.empty())
        carried["browser_cookie_source"] = kelvane::utf8_repaired(read.browser_cookie_source);
    if (!read.enable_search) carried["enable_search"] = false;
    if (read.master_volume >= 0.0f) carried["master_volume"] = read.master_volume;
    if (read.sidebar_open) carried["sidebar_open"] = true;
    if (!read.browse_provider.empty()) carried["browse_provider"] = kelvane::utf8_repaired(read.browse_provider);
    carried.update(expected);
    if (object.size() != carried.size()) fail("a configuration write carries other keys");
    for (const auto& [key, value] : carried.items()) {
        const auto it = object.find(key);
        if (it == object.end()) fail("a configuration write lost a key");
        if (value.is_number_float()) {
            // Six significant digits are written; what JSON cannot hold, as null.
            const double v = value.get<double>();
            if (!std::isfinite(v)
                    ? !it->is_null()
                    : !it->is_number() || !(std::fabs(it->get<double>() - v) <= 1e-5 * std::fmax(1.0, std::fabs(v))))
                fail("a configuration write changed a number");
        } else if (*it != value) {
            fail("a configuration write changed a value");
        }
    }
}

void check_settings(const std::string& text) {
    const RivuloSettings read = read_settings(text.c_str());
    check_panel_write(master_volume_config(text.c_str(), 0.25f), read, {{"master_volume", 0.25f}});
    check_panel_write(sidebar_state_config(text.c_str(), false, "Spotify"), read,
                      {{"sidebar_open", false}, {"browse_provider", "Spotify"}});
    check_panel_write(sidebar_state_config(text.c_str(), true, nullptr), read, {{"sidebar_open", true}});
}

// The host's vault and configuration section, as far as the move of older
// plaintext credentials uses them.
struct HostState {
    std::map<std::string, std::string> vault;
    std::string section;
};

// The host object first, so that the host pointer the plug-in is given leads back here.
struct FakeHost {
    KelvaneHost object;
    HostState* state;
};

HostState& state_of(KelvaneHost* host) {
    return *reinterpret_cast<FakeHost*>(host)->state;
}

KelvaneHostTable make_table() {
    KelvaneHostTable table{};
    table.log_info = [](KelvaneHost*, const char*, const char*) {};
    table.log_warn = [](KelvaneHost*, const char*, const char*) {};
    table.log_error = [](KelvaneHost*, const char*, const char*) {};
    table.get_plugin_config = [](KelvaneHost* host, const char*) -> const char* {
        return state_of(host).section.c_str();
    };
    table.set_plugin_config = [](KelvaneHost* host, const char* text, int32_t) -> int32_t {
        state_of(host).section = text;
        return 0;
    };
    table.vault_set = [](KelvaneHost* host, const char*, const char* key, const char* value) -> int32_t {
        state_of(host).vault[key] = value;
        return 1;
    };
    table.vault_get = [](KelvaneHost* host, const char*, const char* key, char** out) -> int32_t {
        const auto it = state_of(host).vault.find(key);
        if (it == state_of(host).vault.end()) return 0;
        *out = strdup(it->second.c_str());
        return 1;
    };
    table.vault_free = [](KelvaneHost*, char* value) { std::free(value); };
    table.vault_last_error = [](KelvaneHost*) -> const char* { return ""; };
    return table;
}

void check_legacy_secrets(const std::string& text) {
    static const KelvaneHostTable table = make_table();
    HostState state{{}, text};
    FakeHost host{{&table}, &state};
    migrate_legacy_secrets(&host.object, text.c_str());
    for (CredentialKey key : kCredentialKeys) {
        const std::string plaintext = kelvane::json_find_string(text.c_str(), credential_key_name(key), "");
        const auto stored = state.vault.find(credential_key_name(key));
        if (plaintext.empty() != (stored == state.vault.end())) fail("a credential moved, or not, against the section");
        if (stored != state.vault.end() && stored->second != plaintext.c_str()) fail("a credential stored otherwise");
    }
    const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_object()) {
        nlohmann::json rest = parsed;
        for (CredentialKey key : kCredentialKeys) rest.erase(credential_key_name(key));
        if (nlohmann::json::parse(scrub_config_secrets(text.c_str(), kCredentialKeys), nullptr, false) != rest)
            fail("scrubbing changed more than the credentials");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The host hands both texts as C strings.
    const std::string_view input = kelvane::fuzz::as_text(data, size);
    const std::string text = kelvane::fuzz::c_string(input);
    check_saved_pane(text);
    check_settings(text);
    check_legacy_secrets(text);
    return 0;
}
