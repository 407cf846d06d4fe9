#include "plugin_support/state_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "plugin_support/json_key_search.h"

#include "plugin_support/utf8_repair.h"

namespace kelvane {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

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
    const std::optional<size_t> at = find_json_key_value(json, key, JsonKeyMatch::member_name);
    if (!at) return nullptr;
    const char* after = json + *at;
    while (*after == ' ' || *after == '\t' || *after == ':') ++after;
    return after;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hex digits at `p` (which must exist up to a NUL), or -1.
int32_t read_hex4(const char* p) {
    int32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hex_value(p[i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes the \u escape whose 'u' is at `p`; returns past what was consumed,
// or null when no four hex digits follow.
const char* decode_unicode_escape(const char* p, std::string& out) {
    const int32_t first = read_hex4(p + 1);
    if (first < 0) return nullptr;
    p += 5;
    uint32_t cp = static_cast<uint32_t>(first);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        const int32_t second = (p[0] == '\\' && p[1] == 'u') ? read_hex4(p + 2) : -1;
        if (second >= 0xDC00 && second <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(second) - 0xDC00);
            p += 6;
        } else {
            cp = 0xFFFD;
        }
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
        cp = 0xFFFD;
    }
    append_utf8(out, cp);
    return p;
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

std::string json_escape(std::string_view text) {
    if (!utf8_is_valid(text)) return json_escape(utf8_repaired(text));
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += kHexDigits[u >> 4];
            out += kHexDigits[u & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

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
    body_ += json_escape(value);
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
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    body_.append(buffer, ec == std::errc() ? end : buffer);
    return *this;
}

std::string StateJsonWriter::finish() const {
    return "{" + body_ + "}";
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
    const char* v = find_value(json, key);
    if (v == nullptr || *v != '"') return fallback ? std::string(fallback) : std::string();
    std::string out;
    const char* p = v + 1;
    while (*p != '\0' && *p != '"') {
        if (*p != '\\' || p[1] == '\0') {
            out += *p++;
            continue;
        }
        const char e = p[1];
        switch (e) {
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u':
                if (const char* next = decode_unicode_escape(p + 1, out)) {
                    p = next;
                    continue;
                }
                out += 'u';
                break;
            default:
                out += e;
                break;
        }
        p += 2;
    }
    return out;
}

}  // namespace kelvane
