/*
 * Wraps nlohmann::json reads so that no access can hit a type mismatch. parse_text gives a
 * discarded value on bad input, and member finds a key only inside an object. The typed readers
 * all build on member and return a fallback or nothing when the type differs, while to_float
 * narrows the doubles they produce.
 */
#include "korvid/chain/json_members.h"

#include <cmath>
#include <limits>

namespace kelvane::plugin::korvid::json_members {

Json parse_text(const char* text) {
    // Null and empty text never reach the parser and give the same discarded value as malformed
    // text. Its is_object is false, so every later lookup on it finds nothing.
    if (text == nullptr || text[0] == '\0') return Json(Json::value_t::discarded);
    return Json::parse(text, nullptr, /*allow_exceptions=*/false);
}

const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    // The pointer refers into `object` and is valid only while that value lives unchanged.
    return it == object.end() ? nullptr : &*it;
}

const Json* array_member(const Json& object, const char* key) {
    const Json* v = member(object, key);
    return v != nullptr && v->is_array() ? v : nullptr;
}

const Json* object_member(const Json& object, const char* key) {
    const Json* v = member(object, key);
    return v != nullptr && v->is_object() ? v : nullptr;
}

std::string string_or(const Json& object, const char* key, const std::string& fallback) {
    const Json* v = member(object, key);
    if (v == nullptr || !v->is_string()) return fallback;
    // Returns a copy of the stored string.
    return v->get_ref<const std::string&>();
}

bool bool_or(const Json& object, const char* key, bool fallback) {
    const Json* v = member(object, key);
    if (v == nullptr || !v->is_boolean()) return fallback;
    return v->get<bool>();
}

std::optional<double> number(const Json& value) {
    if (!value.is_number()) return std::nullopt;
    // Covers integer, unsigned and floating JSON numbers; integers beyond 2^53 can lose precision
    // as doubles.
    return value.get<double>();
}

std::optional<double> number_member(const Json& object, const char* key) {
    const Json* v = member(object, key);
    return v == nullptr ? std::nullopt : number(*v);
}

std::optional<uint32_t> u32_member(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (v == nullptr) return std::nullopt;
    // Only integers as the text wrote them: 1.5 and 1e3 are floats here.
    if (v->is_number_unsigned()) {
        const uint64_t u = v->get<uint64_t>();
        if (u > std::numeric_limits<uint32_t>::max()) return std::nullopt;
        return static_cast<uint32_t>(u);
    }
    // Parsed text gives signed storage only to negative integers, so -1 arrives here and fails the
    // lower bound.
    if (v->is_number_integer()) {
        const int64_t i = v->get<int64_t>();
        if (i < 0 || i > static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) return std::nullopt;
        return static_cast<uint32_t>(i);
    }
    return std::nullopt;
}

// Casting a double outside the float range to float is undefined, hence the bounds checks. Within
// the range the value is rounded, so 1e39 becomes infinity while 0.1 becomes the nearest float.
float to_float(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    // NaN fails every comparison below, so it is returned as a float NaN first.
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    if (value > kMax) return std::numeric_limits<float>::infinity();
    if (value < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

}  // namespace kelvane::plugin::korvid::json_members
