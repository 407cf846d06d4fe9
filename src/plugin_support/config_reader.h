#pragma once
// Reads a plug-in's configuration section key by key and says what it cannot
// use. An absent key takes its default without a word. A key that is there
// with a value the plug-in cannot use (another type, out of range, a name it
// does not know) also ends with the plug-in's fallback, and the report hears
// one line naming the key, the value as written and what is used instead: a
// typo in a configuration file is never dropped silently.
//
// Each key is read once per reader, so each mistake is reported once.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "plugin_support/json_members.h"

namespace kelvane {

// Where a reader's lines go: a plug-in passes its logger's warn.
using ConfigReport = std::function<void(const std::string& line)>;

// "Configuration key \"KEY\": VALUE PROBLEM; FALLBACK", the value as compact
// JSON (cut when long). `problem` says what is wrong with it ("is not a
// number"), `fallback` what happens instead ("using 8").
std::string unusable_setting_line(std::string_view key, const json_members::Json& value, std::string_view problem,
                                  std::string_view fallback);
// "using " + the value as compact JSON.
std::string using_value(const json_members::Json& value);

class ConfigReader {
public:
    using Json = json_members::Json;

    // `section` must outlive the reader; a value that is not an object reads
    // as an empty section. A null report hears nothing.
    ConfigReader(const Json& section, ConfigReport report);

    // The member, or null when absent.
    const Json* value(std::string_view key) const;

    // Each typed read gives the value when it is of that type; nothing when
    // the key is absent (no report) or of another type (reported, naming
    // `fallback` as what is used).
    std::optional<bool> boolean(std::string_view key, const Json& fallback) const;
    std::optional<std::string> string(std::string_view key, const Json& fallback) const;
    std::optional<double> number(std::string_view key, const Json& fallback) const;
    // A number written without a fraction; saturated to the signed 64-bit range.
    std::optional<int64_t> whole_number(std::string_view key, const Json& fallback) const;

    // A string that is one of `names`; any other string or type is reported
    // (the names listed) and gives nothing.
    std::optional<std::string> one_of(std::string_view key, std::initializer_list<std::string_view> names,
                                      const Json& fallback) const;

    // A number held to lo..hi (either side may be open: pass infinity). A
    // value beyond a bound gives the bound and is reported; another type gives
    // nothing and is reported with `fallback`.
    std::optional<double> number_within(std::string_view key, double lo, double hi, const Json& fallback) const;
    std::optional<int64_t> whole_number_within(std::string_view key, int64_t lo, int64_t hi,
                                               const Json& fallback) const;

    // Reports the key's value (when present) as unusable for a reason the
    // caller found: "is not a power of two from 256 to 8192", "using 2048".
    void reject(std::string_view key, std::string_view problem, std::string_view fallback) const;

    // Reports each key of the section that is none of `known`, as
    // "Configuration key \"KEY\" is not WHAT; it is ignored": a misspelt key
    // would otherwise leave its setting at the default without a word.
    // `what` says what the known keys are ("a murmel setting").
    void reject_unknown_keys(std::initializer_list<std::string_view> known, std::string_view what) const;

private:
    const Json& section_;
    ConfigReport report_;
};

}  // namespace kelvane
