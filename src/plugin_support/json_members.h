#pragma once
// Typed member reads over nlohmann::json. The library runs without
// exceptions, where reading a value as the wrong type aborts the host: every
// read checks the type first and gives nothing on a mismatch, and each caller
// says what nothing means for it (a default, a bad record, a field left alone).
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kelvane::json_members {

using Json = nlohmann::json;

// Parsed without exceptions: null, empty or malformed text gives a discarded value.
Json parse_text(std::string_view text);
Json parse_text(const char* text);
// Compact, object keys in ascending byte order, invalid UTF-8 replaced (never an abort).
std::string dump_text(const Json& value);

// The member, or null when `object` is not an object or has no such key.
const Json* member(const Json& object, std::string_view key);
// The member when it is of that type, else null.
const Json* array_member(const Json& object, std::string_view key);
const Json* object_member(const Json& object, std::string_view key);
const std::string* string_member(const Json& object, std::string_view key);

std::optional<bool> bool_member(const Json& object, std::string_view key);
// Any JSON number as a double; nothing for other types.
std::optional<double> number(const Json& value);
std::optional<double> number_member(const Json& object, std::string_view key);

// An integer as the text wrote it (1.5 and 1e3 are not) that T can hold; nothing otherwise.
template <class T>
std::optional<T> integer(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto raw = value.get<uint64_t>();
        if (std::in_range<T>(raw)) return static_cast<T>(raw);
    } else if (value.is_number_integer()) {
        const auto raw = value.get<int64_t>();
        if (std::in_range<T>(raw)) return static_cast<T>(raw);
    }
    return std::nullopt;
}
template <class T>
std::optional<T> integer_member(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    return v != nullptr ? integer<T>(*v) : std::nullopt;
}

std::string string_or(const Json& object, std::string_view key, std::string_view fallback);
bool bool_or(const Json& object, std::string_view key, bool fallback);

// A double as a float without undefined behaviour: values beyond the float
// range become infinities, which callers then treat as "not finite".
float to_float(double value);

}  // namespace kelvane::json_members
