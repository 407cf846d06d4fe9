/*
 * Wraps the host table's entries for commands, events, logging, configuration, the vault, desktop
 * services and files as inline methods on top of HostEntries. Each method passes its arguments
 * unchanged to one helper that first tests the entry for null. Counts and status codes use
 * call_optional, image ids use call_or, entries without a result use call_void, and host-owned
 * texts use call_text, which copies them. The constructor is inherited, so the class is built from
 * a KelvaneHost* just like its base.
 */
#pragma once
// HostApi, first layer: commands, events, log, configuration, vault, desktop
// services and files. One method per table entry, named as the entry; see
// host_entries.h for what each returns when the host offers no entry.

#include "plugin_support/host_entries.h"

namespace kelvane {

class HostAppEntries : public HostEntries {
public:
    using HostEntries::HostEntries;

    // Commands and key chords.
    [[nodiscard]] std::optional<int32_t> register_command(const char* id, const char* description,
                                                          CommandCallback callback,
                                                          void* user) const {  // 30
        // Gives nothing only when the host has no register_command entry. Whatever number the host
        // returns comes back as a value.
        return call_optional(&KelvaneHostTable::register_command, id, description, callback, user);
    }
    [[nodiscard]] std::optional<int32_t> bind_key(const char* chord, const char* command_id) const {  // 31
        return call_optional(&KelvaneHostTable::bind_key, chord, command_id);
    }

    // Events.
    [[nodiscard]] std::optional<int32_t> subscribe_event(const char* event, EventCallback callback,
                                                         void* user) const {  // 33
        return call_optional(&KelvaneHostTable::subscribe_event, event, callback, user);
    }
    bool unsubscribe_event(const char* event, void* user) const {  // 34
        // True says only that the entry existed and was called, not that a subscription was
        // removed.
        return call_void(&KelvaneHostTable::unsubscribe_event, event, user);
    }

    // Log lines; the host accepts these from any thread.
    bool log_info(const char* source, const char* message) const {  // 49
        // Each log call returns false without a word when its entry is missing, so the line is
        // simply not delivered.
        return call_void(&KelvaneHostTable::log_info, source, message);
    }
    bool log_warn(const char* source, const char* message) const {  // 50
        return call_void(&KelvaneHostTable::log_warn, source, message);
    }
    bool log_error(const char* source, const char* message) const {  // 51
        return call_void(&KelvaneHostTable::log_error, source, message);
    }

    // The calling plug-in's configuration section (flags: kConfigMerge, kConfigReplace).
    [[nodiscard]] std::optional<std::string> get_plugin_config(const char* plugin_name) const {  // 56
        // Gives nothing both when the entry is absent and when the host returns null; offers()
        // tells the two apart.
        return call_text(&KelvaneHostTable::get_plugin_config, plugin_name);
    }
    [[nodiscard]] std::optional<int32_t> set_plugin_config(const char* json_text, int32_t flags) const {  // 57
        // json_text and flags pass straight through. Nothing means the host has no
        // set_plugin_config entry.
        return call_optional(&KelvaneHostTable::set_plugin_config, json_text, flags);
    }

    // Secret vault. A value from vault_get is released with vault_free (see VaultValue).
    [[nodiscard]] std::optional<int32_t> vault_set(const char* ns, const char* key, const char* value) const {  // 167
        return call_optional(&KelvaneHostTable::vault_set, ns, key, value);
    }
    [[nodiscard]] std::optional<int32_t> vault_get(const char* ns, const char* key, char** out_value) const {  // 168
        // When the entry is absent the host is not called and *out_value keeps whatever it held,
        // so set it to null first.
        return call_optional(&KelvaneHostTable::vault_get, ns, key, out_value);
    }
    [[nodiscard]] std::optional<int32_t> vault_has(const char* ns, const char* key) const {  // 169
        return call_optional(&KelvaneHostTable::vault_has, ns, key);
    }
    [[nodiscard]] std::optional<int32_t> vault_delete(const char* ns, const char* key) const {  // 170
        return call_optional(&KelvaneHostTable::vault_delete, ns, key);
    }
    bool vault_free(char* value) const { return call_void(&KelvaneHostTable::vault_free, value); }  // 171
    [[nodiscard]] std::optional<std::string> vault_last_error() const {                             // 172
        return call_text(&KelvaneHostTable::vault_last_error);
    }

    // Clipboard, browser, notifications and list-row images.
    [[nodiscard]] std::optional<std::string> get_clipboard_text() const {  // 46
        return call_text(&KelvaneHostTable::get_clipboard_text);
    }
    bool open_url(const char* url) const { return call_void(&KelvaneHostTable::open_url, url); }  // 48
    bool show_notification(const char* title, const char* message, const char* level, int32_t duration,
                           int32_t flags) const {  // 62
        return call_void(&KelvaneHostTable::show_notification, title, message, level, duration, flags);
    }
    [[nodiscard]] uint32_t create_image(const uint8_t* rgba, int32_t width, int32_t height) const {  // 67
        // An absent entry gives kNoObject, the same 0 the interface uses for no image.
        return call_or(&KelvaneHostTable::create_image, kNoObject, rgba, width, height);
    }
    bool destroy_image(uint32_t image_id) const { return call_void(&KelvaneHostTable::destroy_image, image_id); }  // 71

    // Files.
    [[nodiscard]] std::optional<int32_t> list_directory(const char* dir, DirEntry* out, int32_t capacity) const {  // 38
        // Gives nothing when the entry is absent, with `out` left untouched; otherwise the host's
        // result comes back unchanged.
        return call_optional(&KelvaneHostTable::list_directory, dir, out, capacity);
    }
    [[nodiscard]] std::optional<int64_t> read_file(const char* path, char* buffer, int64_t capacity) const {  // 39
        return call_optional(&KelvaneHostTable::read_file, path, buffer, capacity);
    }
    [[nodiscard]] std::optional<int32_t> directory_exists(const char* dir) const {  // 40
        return call_optional(&KelvaneHostTable::directory_exists, dir);
    }
    [[nodiscard]] std::optional<int32_t> stat_file(const char* path, FileStat* out) const {  // 41
        // The host writes into `out` only when the entry exists, so nothing means the struct was
        // not touched.
        return call_optional(&KelvaneHostTable::stat_file, path, out);
    }
};

}  // namespace kelvane
