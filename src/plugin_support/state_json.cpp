#include "plugin_support/state_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "plugin_support/hex_digit.h"

namespace kelvane {

namespace {

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The value text of the first member named `key`, or null: a member name
// only (see JsonKeyMatch::member_name), then blanks, tabs and colons skipped.
const char* find_value(const char* json, const char* key) {
    if (json == nullptr || key == nullptr) return nullptr;
    const std::optional<std::string_view> value = json_find_value(json, key);
    return value ? value->data() : nullptr;
}

template <class Integer>
void append_decimal(std::string& out, Integer value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, ec == std::errc() ? end : buffer);
}

// A float from text that from_chars refused as out of range: an overflow
// keeps its sign as an infinity, an underflow becomes a signed zero (what
// strtof gives).
float out_of_range_float(const char* begin, const char* end) {
    double d = 0;
    auto [ptr, ec] = std::from_chars(begin, end, d, std::chars_format::general);
    (void)ptr;
    const bool negative = *begin == '-';
    const float inf = std::numeric_limits<float>::infinity();
    if (ec == std::errc()) {
        if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return negative ? -inf : inf;
        return static_cast<float>(d);
    }
    // Out of range even for a double: the exponent's sign tells which way;
    // without an exponent only a huge integer part can be out of range.
    bool underflow = false;
    const char* e = begin;
    while (e != end && *e != 'e' && *e != 'E') ++e;
    if (e != end) {
        underflow = e + 1 != end && e[1] == '-';
    } else {
        underflow = true;
        for (const char* q = begin; q != end && *q != '.'; ++q) {
            if (*q >= '1' && *q <= '9') underflow = false;
        }
    }
    if (underflow) return negative ? -0.0f : 0.0f;
    return negative ? -inf : inf;
}

}  // namespace

StateJsonWriter::StateJsonWriter(std::initializer_list<std::string_view> keys)
    : style_(JsonEscapeStyle::no_quotes), shielded_keys_(keys.begin(), keys.end()) {}

void StateJsonWriter::begin_member(std::string_view key) {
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
    const size_t value = json.find_first_not_of(rule.skipped, *at);
    return json.substr(value == std::string_view::npos ? json.size() : value);
}

std::optional<JsonStringValue> json_find_string_value(std::string_view json, std::string_view key,
                                                      const JsonLookup& rule) {
    const std::optional<std::string_view> value = json_find_value(json, key, rule);
    if (!value || !value->starts_with('"')) return std::nullopt;
    return decode_json_string(*value);
}

bool json_find_bool(const char* json, const char* key, bool fallback) {
    const char* v = find_value(json, key);
    if (v == nullptr) return fallback;
    if (std::strncmp(v, "true", 4) == 0) return true;
    if (std::strncmp(v, "false", 5) == 0) return false;
    return fallback;
}

float json_find_float(const char* json, const char* key, float fallback) {
    const char* v = find_value(json, key);
    if (v == nullptr) return fallback;
    while (is_c_space(*v)) ++v;
    // from_chars takes no '+'; strtof would.
    if (*v == '+' && (is_digit(v[1]) || v[1] == '.')) ++v;
    const char* end = v + std::strlen(v);
    float value = 0;
    auto [ptr, ec] = std::from_chars(v, end, value, std::chars_format::general);
    if (ec == std::errc()) return value;
    if (ec == std::errc::result_out_of_range) return out_of_range_float(v, ptr);
    return fallback;
}

int32_t json_find_int(const char* json, const char* key, int32_t fallback) {
    const char* v = find_value(json, key);
    if (v == nullptr) return fallback;
    while (is_c_space(*v)) ++v;
    bool negative = false;
    if (*v == '+' || *v == '-') negative = *v++ == '-';
    if (!is_digit(*v)) return fallback;
    // Accumulate towards the limit of the sign so that INT32_MIN is reachable.
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    int64_t magnitude = 0;
    const int64_t limit = negative ? -kMin : kMax;
    for (; is_digit(*v); ++v) {
        if (magnitude < limit) magnitude = std::min<int64_t>(limit, magnitude * 10 + (*v - '0'));
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

std::string json_find_string(const char* json, const char* key, const char* fallback) {
    std::optional<JsonStringValue> value;
    if (json != nullptr && key != nullptr) value = json_find_string_value(json, key);
    if (!value) return fallback ? std::string(fallback) : std::string();
    return std::move(value->text);
}

}  // namespace kelvane
