#include "devhost/services/config_store.h"

#include <nlohmann/json.hpp>

#include "devhost/base/json_syntax.h"
#include "devhost/base/text_quote.h"
#include "devhost/services/service_context.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {
namespace {

using nlohmann::json;

std::string compact(const json& j) {
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// "is a number", as a person reads it.
std::string kind_of(const json& j) {
    if (j.is_null()) return "null";
    if (j.is_array()) return "an array";
    if (j.is_boolean()) return "true or false";
    return std::string("a ") + j.type_name();
}

}  // namespace

const char* describe(ConfigWrite result) {
    switch (result) {
        case ConfigWrite::stored:
            return "stored";
        case ConfigWrite::not_json:
            return "the text is not JSON";
        case ConfigWrite::not_object:
            return "the text is not a JSON object";
        case ConfigWrite::bad_flags:
            return "flags must be 0 (merge) or 1 (replace)";
        case ConfigWrite::save_failed:
            return "the configuration file could not be written";
    }
    return "?";
}

ConfigStore::ConfigStore(std::string file_path) : file_(std::move(file_path)) {}

bool ConfigStore::load(std::string* error) {
    malformed_ = false;
    return file_.load(error, [&](const std::string& text) -> std::string {
        if (const auto syntax = json_syntax_error(text)) {
            malformed_ = true;
            return file_.path() + " is not valid JSON: " + *syntax;
        }
        json j = json::parse(text, nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            malformed_ = true;
            return file_.path() + " is not a JSON object";
        }
        // One section written wrong costs only its own plug-in its settings:
        // the others are used, and it is written back as it stands.
        std::map<std::string, std::string, std::less<>> read;
        std::map<std::string, std::string, std::less<>> unusable;
        for (const auto& [name, section] : j.items()) {
            (section.is_object() ? read : unusable)[name] = compact(section);
        }
        sections_ = std::move(read);
        unusable_ = std::move(unusable);
        return {};
    });
}

void ConfigStore::start(ServiceContext& context) {
    std::string why;
    if (load(&why)) {
        for (const auto& [name, text] : unusable_) {
            context.report_startup_problem("configuration: " + file_.path() + ": section " + quote_text(name) + " is " +
                                           kind_of(json::parse(text, nullptr, false)) + ", not an object: " + name +
                                           " starts without its configuration, the other sections are used; "
                                           "to mend it, write it as an object: " +
                                           quote_text(name) + ": {}");
        }
        return;
    }
    // Such a file looks right to whoever wrote it: what is being ignored, and
    // for how long, is not evident from the reason alone.
    if (file_.open_to_others()) {
        why += ": every section in it is ignored and nothing will be saved to it; to use it: chmod 600 " +
               shell_word(file_.path());
    } else if (malformed_) {
        why +=
            ": every plug-in starts with its defaults, and the file is left as it is, also at quit; to use it, "
            "make it one JSON object with a section per plug-in (for example {\"murmel\": {\"room\": \"lab\"}}), "
            "or move it away to start afresh";
    }
    context.report_startup_problem("configuration: " + why);
}

std::optional<std::string> ConfigStore::section(std::string_view name) const {
    auto it = sections_.find(name);
    if (it == sections_.end()) return std::nullopt;
    return it->second;
}

ConfigWrite ConfigStore::write(std::string_view name, std::string_view text, int32_t flags) {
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
        for (auto& [key, value] : incoming.items()) result[key] = value;
    }
    std::string key(name);
    auto previous = section(name);
    // The plug-in's own write takes the place of a section it could not use.
    auto unusable = unusable_.extract(key);
    sections_[key] = compact(result);
    if (save()) return ConfigWrite::stored;
    // What is kept in memory always matches the file.
    if (previous) sections_[key] = *previous;
    else sections_.erase(key);
    if (unusable) unusable_.insert(std::move(unusable));
    return ConfigWrite::save_failed;
}

bool ConfigStore::save() {
    json all = json::object();
    for (const auto& [name, text] : sections_) all[name] = json::parse(text, nullptr, false);
    for (const auto& [name, text] : unusable_) all[name] = json::parse(text, nullptr, false);
    return file_.write(all.dump(2, ' ', false, json::error_handler_t::replace) + "\n", &save_error_);
}

std::vector<std::string> ConfigStore::dump() const {
    std::vector<std::string> out;
    for (const auto& [name, text] : sections_) out.push_back(name + " " + text);
    for (const auto& [name, text] : unusable_) out.push_back(name + " " + text + " (not an object: not used)");
    return out;
}

}  // namespace kelvane::devhost
