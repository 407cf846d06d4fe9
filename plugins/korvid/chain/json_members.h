#pragma once
// Typed member lookups for the host's JSON texts. The JSON library runs
// without exceptions, where reading a value as the wrong type aborts the
// host: every read goes through one of these, which check the type first and
// give nothing on a mismatch.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kelvane::plugin::korvid::json_members {

using Json = nlohmann::json;

// Parses a C string; null, empty or malformed text gives a discarded value.
Json parse_text(const char* text);

// The member, or null when `object` is not an object or has no such key.
const Json* member(const Json& object, const char* key);

// The member when it is an array (or an object), else null.
const Json* array_member(const Json& object, const char* key);
const Json* object_member(const Json& object, const char* key);

std::string string_or(const Json& object, const char* key, const std::string& fallback);
bool bool_or(const Json& object, const char* key, bool fallback);
// Any JSON number as a double; nothing for other types.
std::optional<double> number(const Json& value);
std::optional<double> number_member(const Json& object, const char* key);
// An integer member within 0..4294967295; nothing otherwise (also for 1.5 or -1).
std::optional<uint32_t> u32_member(const Json& object, const char* key);

// A double as a float without undefined behaviour: values beyond the float
// range become infinities, which callers then treat as "not finite".
float to_float(double value);

}  // namespace kelvane::plugin::korvid::json_members
