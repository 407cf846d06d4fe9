#include "plugin_support/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace kelvane {
namespace {

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// One more digit on `value`, towards the bound of the number's sign and held
// there: a long run of digits saturates instead of overflowing, and the
// lowest value of a signed type is still reached.
template <class Integer>
Integer with_digit(Integer value, Integer digit, bool negative) {
    constexpr Integer kLow = std::numeric_limits<Integer>::min();
    constexpr Integer kHigh = std::numeric_limits<Integer>::max();
    if (negative)
        return value < kLow / 10 || value * 10 < kLow + digit ? kLow : static_cast<Integer>(value * 10 - digit);
    return value > kHigh / 10 || value * 10 > kHigh - digit ? kHigh : static_cast<Integer>(value * 10 + digit);
}

template <class Integer>
std::optional<Integer> leading_integer(std::string_view text) {
    text = skip_c_space(text);
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size() || !is_digit(text[i])) return std::nullopt;
    Integer value = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        value = with_digit(value, static_cast<Integer>(text[i] - '0'), negative);
    }
    return value;
}

// A float from text that from_chars refused as out of range: an overflow
// keeps its sign as an infinity, an underflow becomes a zero with its sign
// (what strtof gives).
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

std::string_view skip_c_space(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && is_c_space(text[i])) ++i;
    return text.substr(i);
}

std::optional<int32_t> leading_int32(std::string_view text) {
    return leading_integer<int32_t>(text);
}

std::optional<uint64_t> leading_uint64(std::string_view text) {
    return leading_integer<uint64_t>(text);
}

std::optional<float> read_float(std::string_view text, size_t* used) {
    if (used != nullptr) *used = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars takes no '+', which strtof does; a second sign is no number.
    if (first != last && *first == '+') {
        ++first;
        if (first == last || *first == '+' || *first == '-') return std::nullopt;
    }
    float value = 0;
    auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) value = out_of_range_float(first, end);
    else if (ec != std::errc()) return std::nullopt;
    if (used != nullptr) *used = static_cast<size_t>(end - text.data());
    return value;
}

std::optional<float> leading_float(std::string_view text) {
    return read_float(skip_c_space(text));
}

}  // namespace kelvane
