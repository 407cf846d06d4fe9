/*
 * Implements the typed reads on top of nlohmann::json: parsing and dumping never throw, member
 * narrows an object lookup to a pointer, and the typed readers check the type before reading, so a
 * missing key and a wrong type both give null or nothing. to_float clamps out-of-range doubles
 * before narrowing.
 */
#include "plugin_support/json_members.h"

#include <cmath>
#include <limits>

namespace kelvane::json_members {

Json parse_text(std::string_view text) {
    // Empty text is turned into a discarded value directly, the same as malformed text.
    if (text.empty()) return Json(Json::value_t::discarded);
    // No callback and allow_exceptions false: a parse error returns a discarded value instead of
    // throwing.
    return Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

Json parse_text(const char* text) {
    return text != nullptr ? parse_text(std::string_view(text)) : Json(Json::value_t::discarded);
}

std::string dump_text(const Json& value) {
    // Indent -1 gives compact output, false keeps non-ASCII bytes unescaped, and replace
    // substitutes invalid UTF-8 instead of throwing.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    // Points into object; valid only while object is alive and unchanged.
    return it == object.end() ? nullptr : &*it;
}

const Json* array_member(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    return v != nullptr && v->is_array() ? v : nullptr;
}

const Json* object_member(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    return v != nullptr && v->is_object() ? v : nullptr;
}

const std::string* string_member(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    // get_ptr gives the stored string without copying.
    return v != nullptr && v->is_string() ? v->get_ptr<const std::string*>() : nullptr;
}

std::optional<bool> bool_member(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    if (v == nullptr || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

std::optional<double> number(const Json& value) {
    if (!value.is_number()) return std::nullopt;
    // Integers convert to double, so values beyond 2^53 can lose precision.
    return value.get<double>();
}

std::optional<double> number_member(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    return v == nullptr ? std::nullopt : number(*v);
}

std::string string_or(const Json& object, std::string_view key, std::string_view fallback) {
    const std::string* v = string_member(object, key);
    return v != nullptr ? *v : std::string(fallback);
}

bool bool_or(const Json& object, std::string_view key, bool fallback) {
    return bool_member(object, key).value_or(fallback);
}

float to_float(double value) {
    constexpr double kMax = static_cast<double>(std::numeric_limits<float>::max());
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    // A value past the float range, such as 1e39, becomes +infinity rather than an undefined cast;
    // -1e39 becomes -infinity.
    if (value > kMax) return std::numeric_limits<float>::infinity();
    if (value < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

}  // namespace kelvane::json_members
