/*
 * Writes and reads flat JSON state texts by plain string work, without building a tree.
 * StateJsonWriter appends each member to one body string: begin_member supplies the comma and the
 * quoted key, and finish wraps the body in braces. The lookups find a key's value by text search.
 * They then read its leading characters as a bool, number or string, falling back to the caller's
 * default on any miss.
 */
#include "plugin_support/state_json.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "plugin_support/hex_digit.h"
#include "plugin_support/number_text.h"

namespace kelvane {

namespace {

// The value text of the first member named `key`, or nothing: a member name
// only (see JsonKeyMatch::member_name), then blanks, tabs and colons skipped.
std::optional<std::string_view> find_value(const char* json, const char* key) {
    // A null text or key counts as not found, so the const char* lookups fall back instead of
    // building a string_view from null.
    if (json == nullptr || key == nullptr) return std::nullopt;
    return json_find_value(json, key);
}

template <class Integer>
void append_decimal(std::string& out, Integer value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // 32 bytes hold the 20 digits of the largest 64-bit unsigned value, or 19 digits and a minus
    // sign, so the conversion always fits.
    out.append(buffer, ec == std::errc() ? end : buffer);
}

}  // namespace

StateJsonWriter::StateJsonWriter(std::initializer_list<std::string_view> keys)
    : style_(JsonEscapeStyle::no_quotes), shielded_keys_(keys.begin(), keys.end()) {}

void StateJsonWriter::begin_member(std::string_view key) {
    // Every member but the first is preceded by exactly one comma, keeping the fixed shape with no
    // white space.
    if (!first_) body_ += ',';
    first_ = false;
    body_ += '"';
    body_ += key;
    body_ += "\":";
}

StateJsonWriter& StateJsonWriter::add_bool(std::string_view key, bool value) {
    begin_member(key);
    body_ += value ? "true" : "false";
    return *this;
}

StateJsonWriter& StateJsonWriter::add_string(std::string_view key, std::string_view value) {
    begin_member(key);
    body_ += '"';
    std::string escaped = json_escape(value, style_);
    for (const std::string& shielded : shielded_keys_) {
        if (value.empty() || value != shielded) continue;
        const auto first = static_cast<unsigned char>(value[0]);
        escaped.replace(0, 1, std::string("\\u00") + hex_digit(first >> 4) + hex_digit(first));
        break;
    }
    body_ += escaped;
    body_ += '"';
    return *this;
}

StateJsonWriter& StateJsonWriter::add_float(std::string_view key, float value) {
    begin_member(key);
    // The member still appears, with null as its value, so a reader finds the key and falls back
    // on a non-number.
    if (!std::isfinite(value)) {
        body_ += "null";
        return *this;
    }
    char buffer[64];
    // Same digits as printf("%g"), but never a locale's decimal comma.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    body_.append(buffer, ec == std::errc() ? end : buffer);
    return *this;
}

StateJsonWriter& StateJsonWriter::add_int(std::string_view key, int64_t value) {
    begin_member(key);
    append_decimal(body_, value);
    return *this;
}

StateJsonWriter& StateJsonWriter::add_unsigned(std::string_view key, uint64_t value) {
    begin_member(key);
    append_decimal(body_, value);
    return *this;
}

StateJsonWriter& StateJsonWriter::add_fixed(std::string_view key, float value, int decimals) {
    begin_member(key);
    if (!std::isfinite(value)) {
        body_ += "null";
        return *this;
    }
    char buffer[64];
    // Widened first, as printf widens a float.
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, decimals);
    body_.append(buffer, ec == std::errc() ? end : buffer);
    return *this;
}

StateJsonWriter& StateJsonWriter::add_json(std::string_view key, std::string_view json_text) {
    begin_member(key);
    body_ += json_text;
    return *this;
}

std::string StateJsonWriter::finish() const {
    return "{" + body_ + "}";
}

std::optional<std::string_view> json_find_value(std::string_view json, std::string_view key, const JsonLookup& rule) {
    const std::optional<size_t> at = find_json_key_value(json, key, rule.key);
    if (!at) return std::nullopt;
    // When only skipped characters remain, the result is an empty view at the end of the text
    // rather than nothing, so the key still counts as found.
    const size_t value = json.find_first_not_of(rule.skipped, *at);
    return json.substr(value == std::string_view::npos ? json.size() : value);
}

std::optional<JsonStringValue> json_find_string_value(std::string_view json, std::string_view key,
                                                      const JsonLookup& rule) {
    const std::optional<std::string_view> value = json_find_value(json, key, rule);
    // Only a value opening with a double quote is decoded; a number or null under the key gives
    // nothing.
    if (!value || !value->starts_with('"')) return std::nullopt;
    return decode_json_string(*value);
}

bool json_find_bool(const char* json, const char* key, bool fallback) {
    const std::optional<std::string_view> v = find_value(json, key);
    if (!v) return fallback;
    // Only a prefix is tested, so a value such as 1 or null falls back.
    if (v->starts_with("true")) return true;
    if (v->starts_with("false")) return false;
    return fallback;
}

float json_find_float(const char* json, const char* key, float fallback) {
    const std::optional<std::string_view> v = find_value(json, key);
    return v ? leading_float(*v).value_or(fallback) : fallback;
}

int32_t json_find_int(const char* json, const char* key, int32_t fallback) {
    const std::optional<std::string_view> v = find_value(json, key);
    return v ? leading_int32(*v).value_or(fallback) : fallback;
}

std::string json_find_string(const char* json, const char* key, const char* fallback) {
    std::optional<JsonStringValue> value;
    if (json != nullptr && key != nullptr) value = json_find_string_value(json, key);
    // A null fallback yields an empty string instead of constructing from null.
    if (!value) return fallback ? std::string(fallback) : std::string();
    return std::move(value->text);
}

}  // namespace kelvane
