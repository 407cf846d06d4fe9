/*
 * Keeps a configuration file of named sections in memory, each a JSON object held as compact text,
 * and rewrites the whole file after each change. load runs once at start. If the file is
 * unreadable or malformed, the store records why and then refuses every write, so the file is
 * never replaced by a partial set. write checks the flags and the text, merges or replaces one
 * section and saves. If the save fails, it puts the section back, so memory keeps matching the
 * file. With an empty path nothing touches the disk.
 */
#include "devhost/config_store.h"

#include <nlohmann/json.hpp>

#include "kelvane/plugin_api.h"
#include "platform/private_file.h"

namespace kelvane::devhost {
namespace {

using nlohmann::json;

// dump(-1) gives one line with no indentation; the replace handler substitutes invalid UTF-8
// instead of throwing.
std::string compact(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

const char* describe(ConfigWrite result) {
    switch (result) {
    case ConfigWrite::stored: return "stored";
    case ConfigWrite::not_json: return "the text is not JSON";
    case ConfigWrite::not_object: return "the text is not a JSON object";
    case ConfigWrite::bad_flags: return "flags must be 0 (merge) or 1 (replace)";
    case ConfigWrite::save_failed: return "the configuration file could not be written";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

ConfigStore::ConfigStore(std::string file_path) : file_path_(std::move(file_path)) {}

bool ConfigStore::load(std::string* error) {
    // No profile: everything stays in memory and there is nothing to read.
    if (file_path_.empty()) return true;
    std::string text, why;
    switch (platform::read_private_file(file_path_, text, &why)) {
    // A missing file is a fresh profile: no sections, and the store is not marked broken.
    case platform::PrivateRead::Missing: return true;
    case platform::PrivateRead::Failed: break;
    case platform::PrivateRead::Ok: {
        // With exceptions off, bad text yields a discarded value instead of throwing.
        json j = json::parse(text, nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            why = file_path_ + " is not a JSON object";
            break;
        }
        std::map<std::string, std::string, std::less<>> read;
        // The first section that is not an object ends the loop, and then none of the file's
        // sections are kept.
        for (const auto& [name, section] : j.items()) {
            if (!section.is_object()) {
                why = file_path_ + ": section \"" + name + "\" is not an object";
                break;
            }
            read[name] = compact(section);
        }
        if (!why.empty()) break;
        // sections_ is replaced only after every section has passed the check.
        sections_ = std::move(read);
        return true;
    }
    }
    // Writing now would replace the whole file with the few sections written
    // from here on: everything in it would be lost.
    broken_ = why;
    if (error) *error = why;
    return false;
}

std::optional<std::string> ConfigStore::section(std::string_view name) const {
    auto it = sections_.find(name);
    if (it == sections_.end()) return std::nullopt;
    return it->second;
}

ConfigWrite ConfigStore::write(std::string_view name, std::string_view text, int32_t flags) {
    // Any other value, for example 2, is rejected before the text is parsed.
    if (flags != kConfigMerge && flags != kConfigReplace) return ConfigWrite::bad_flags;
    // nlohmann keeps the last of repeated keys, which is the merge rule callers rely on.
    json incoming = json::parse(text, nullptr, false);
    if (incoming.is_discarded()) return ConfigWrite::not_json;
    if (!incoming.is_object()) return ConfigWrite::not_object;
    json result = incoming;
    if (flags == kConfigMerge) {
        auto it = sections_.find(name);
        result = it == sections_.end() ? json::object() : json::parse(it->second, nullptr, false);
        if (!result.is_object()) result = json::object();
        // The merge is shallow: a top-level key replaces the stored value whole. Example: stored
        // {"a":1,"b":{"x":1}} merged with {"b":{"y":2}} gives {"a":1,"b":{"y":2}}.
        for (auto& [key, value] : incoming.items()) result[key] = value;
    }
    // This check comes after the text checks, so bad text still reports not_json or not_object
    // while the store is broken.
    if (!broken_.empty()) {
        save_error_ = "left unchanged because it could not be read: " + broken_;
        return ConfigWrite::save_failed;
    }
    std::string key(name);
    // The old text is copied before it is overwritten, so it can be restored if the save fails.
    auto previous = section(name);
    sections_[key] = compact(result);
    if (save()) return ConfigWrite::stored;
    // What is kept in memory always matches the file.
    if (previous) sections_[key] = *previous;
    else sections_.erase(key);
    return ConfigWrite::save_failed;
}

bool ConfigStore::save() {
    // In memory only, so saving always succeeds.
    if (file_path_.empty()) return true;
    json all = json::object();
    for (const auto& [name, text] : sections_) all[name] = json::parse(text, nullptr, false);
    // The file is one object of every section, indented by two, ending in a newline; on failure
    // save_error_ receives the reason.
    return platform::write_private_file(file_path_, all.dump(2, ' ', false, json::error_handler_t::replace) + "\n",
                                        &save_error_);
}

}  // namespace kelvane::devhost
