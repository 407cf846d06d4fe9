#pragma once
// rivulo's configuration section: the keys read once at load, and the writes
// the panels make when the user moves the volume or the sidebar.
//
// The panel writes go to the host with flag 0 (merge) and carry the keys the
// plug-in knows along with the new value; each key appears once, the new
// value in place of the carried one, so the text means the same to a host
// that merges member by member and to one that keeps the first occurrence.
#include <string>

#include "plugin_support/config_reader.h"
#include "plugin_support/host_api.h"
#include "plugin_support/state_json.h"

namespace kelvane::plugin::rivulo {

struct RivuloSettings {
    std::string default_quality;  // a quality policy name; empty: the session's own default
    bool use_browser_cookies = false;
    std::string browser_cookie_source;
    bool enable_search = true;
    float master_volume = -1.0f;  // given to the host at load when within 0..1
    bool sidebar_open = true;
    std::string browse_provider;
};

// The keys of a section text (null: every default). A value the plug-in
// cannot use keeps the key's default and is told to `report` once.
RivuloSettings read_settings(const char* section, const ConfigReport& report = nullptr);

// Whether a value read for "master_volume" is one to apply (0 to 1).
bool is_master_volume(float volume);

// Adds the carried keys of `section` (null adds nothing), each only under its
// condition: "default_quality" when non-empty, "use_browser_cookies" when
// true, "browser_cookie_source" when non-empty, "enable_search" when false,
// "master_volume" when 0 or more, "sidebar_open" when true, "browse_provider"
// when non-empty. The keys named in `replaced` are left out (the caller adds
// their new values).
struct ReplacedKeys {
    bool master_volume = false;
    bool sidebar_open = false;
    bool browse_provider = false;
};
void copy_config_keys(const char* section, StateJsonWriter& writer, ReplacedKeys replaced = {});

// The texts of the two panel writes, from the section as it is now.
std::string master_volume_config(const char* section, float volume);
std::string sidebar_state_config(const char* section, bool open, const char* provider);

// Read the section and write the new text with flag 0; nothing unless the host
// offers both get_plugin_config and set_plugin_config.
void save_master_volume(HostApi host, float volume);
void save_sidebar_state(HostApi host, bool open, const char* provider);

}  // namespace kelvane::plugin::rivulo
