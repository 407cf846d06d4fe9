/*
 * Reads typed settings from one JSON object section and turns each unusable value into a single
 * report line. Typed reads look the key up through value(). An absent key gives nothing, silently.
 * A value of the wrong kind goes through reject(), which builds the line with
 * unusable_setting_line and passes it to the report callback. The range reads build on number()
 * and whole_number() and report out-of-range values with the bound as the fallback.
 */
#include "plugin_support/config_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "plugin_support/utf8_cut.h"

namespace kelvane {
namespace {

using json_members::Json;

// A whole array or a long text pasted as a value would drown the line.
constexpr size_t kValueBytes = 80;

// Dumps the value as compact JSON. Past kValueBytes the text is cut with utf8_prefix and ends in
// "...", so a long array shows only its start.
std::string value_text(const Json& value) {
    const std::string text = json_members::dump_text(value);
    if (text.size() <= kValueBytes) return text;
    return std::string(utf8_prefix(text, kValueBytes)) + "...";
}

std::string number_text(double value) {
    return json_members::dump_text(Json(value));
}

// A function-local static, so a reader given a non-object section still holds a reference to
// something that lives to the end of the program.
const Json& empty_object() {
    static const Json empty = Json::object();
    return empty;
}

}  // namespace

// Example: key "threads", value "8x", problem "is not a number" and fallback "using 8" give:
// Configuration key "threads": "8x" is not a number; using 8. The key goes through the JSON
// dumper, so it appears quoted and escaped.
std::string unusable_setting_line(std::string_view key, const Json& value, std::string_view problem,
                                  std::string_view fallback) {
    std::string line = "Configuration key ";
    line += json_members::dump_text(Json(std::string(key)));
    line += ": ";
    line += value_text(value);
    line += ' ';
    line += problem;
    line += "; ";
    line += fallback;
    return line;
}

std::string using_value(const Json& value) {
    return "using " + value_text(value);
}

ConfigReader::ConfigReader(const Json& section, ConfigReport report)
    : section_(section.is_object() ? section : empty_object()), report_(std::move(report)) {}

const Json* ConfigReader::value(std::string_view key) const {
    return json_members::member(section_, key);
}

void ConfigReader::reject(std::string_view key, std::string_view problem, std::string_view fallback) const {
    const Json* v = value(key);
    // Says nothing when the key is absent, so callers may reject unconditionally. It also says
    // nothing when no report was given.
    if (v == nullptr || !report_) return;
    report_(unusable_setting_line(key, *v, problem, fallback));
}

void ConfigReader::reject_unknown_keys(std::initializer_list<std::string_view> known, std::string_view what) const {
    if (!report_) return;
    // Writes one line for each section key not found in `known`, in the order the section yields
    // its keys.
    for (const auto& item : section_.items()) {
        const std::string& key = item.key();
        if (std::find(known.begin(), known.end(), key) != known.end()) continue;
        std::string line = "Configuration key ";
        line += json_members::dump_text(Json(key));
        line += " is not ";
        line += what;
        line += "; it is ignored";
        report_(line);
    }
}

std::optional<bool> ConfigReader::boolean(std::string_view key, const Json& fallback) const {
    const Json* v = value(key);
    if (v == nullptr) return std::nullopt;
    if (v->is_boolean()) return v->get<bool>();
    reject(key, "is not true or false", using_value(fallback));
    return std::nullopt;
}

std::optional<std::string> ConfigReader::string(std::string_view key, const Json& fallback) const {
    const Json* v = value(key);
    if (v == nullptr) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    reject(key, "is not a text in double quotes", using_value(fallback));
    return std::nullopt;
}

std::optional<double> ConfigReader::number(std::string_view key, const Json& fallback) const {
    const Json* v = value(key);
    if (v == nullptr) return std::nullopt;
    if (const auto n = json_members::number(*v)) return n;
    reject(key, "is not a number", using_value(fallback));
    return std::nullopt;
}

std::optional<int64_t> ConfigReader::whole_number(std::string_view key, const Json& fallback) const {
    const Json* v = value(key);
    if (v == nullptr) return std::nullopt;
    // Compared with bounds at full width before any narrowing: 4294967300 is
    // "too many", not 4; one beyond the signed range reads as its largest value.
    if (const auto u = json_members::integer<uint64_t>(*v)) {
        return static_cast<int64_t>(std::min<uint64_t>(*u, std::numeric_limits<int64_t>::max()));
    }
    // Reached only when the unsigned read gives nothing. Whatever the signed read also refuses
    // falls through to the report.
    if (const auto i = json_members::integer<int64_t>(*v)) return i;
    reject(key, "is not a whole number", using_value(fallback));
    return std::nullopt;
}

std::optional<std::string> ConfigReader::one_of(std::string_view key, std::initializer_list<std::string_view> names,
                                                const Json& fallback) const {
    const Json* v = value(key);
    if (v == nullptr) return std::nullopt;
    if (v->is_string()) {
        const auto& text = v->get_ref<const std::string&>();
        if (std::find(names.begin(), names.end(), text) != names.end()) return text;
    }
    // Wrong strings and other types get the same message. For example, names {"low", "high"} give:
    // is not one of "low", "high".
    std::string problem = "is not one of ";
    bool first = true;
    for (std::string_view name : names) {
        if (!first) problem += ", ";
        problem += json_members::dump_text(Json(std::string(name)));
        first = false;
    }
    reject(key, problem, using_value(fallback));
    return std::nullopt;
}

std::optional<double> ConfigReader::number_within(std::string_view key, double lo, double hi,
                                                  const Json& fallback) const {
    // A wrong type is already reported inside number() and comes back empty here, so it is never
    // reported twice.
    const std::optional<double> n = number(key, fallback);
    if (!n) return n;
    // With lo 0 and hi 1, a value of 3 reports "is above 1; using 1" and returns 1. A negative or
    // positive infinity bound is never crossed, so that side stays open.
    if (*n < lo) {
        reject(key, "is below " + number_text(lo), "using " + number_text(lo));
        return lo;
    }
    if (*n > hi) {
        reject(key, "is above " + number_text(hi), "using " + number_text(hi));
        return hi;
    }
    return n;
}

std::optional<int64_t> ConfigReader::whole_number_within(std::string_view key, int64_t lo, int64_t hi,
                                                         const Json& fallback) const {
    // Follows the same flow as number_within, with bounds printed through std::to_string. For
    // example, hi 64 with a value of 100 reports "is above 64; using 64" and returns 64.
    const std::optional<int64_t> n = whole_number(key, fallback);
    if (!n) return n;
    if (*n < lo) {
        reject(key, "is below " + std::to_string(lo), "using " + std::to_string(lo));
        return lo;
    }
    if (*n > hi) {
        reject(key, "is above " + std::to_string(hi), "using " + std::to_string(hi));
        return hi;
    }
    return n;
}

}  // namespace kelvane
