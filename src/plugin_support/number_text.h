#pragma once
// Numbers written as text, read the same way under every locale: the numbers
// of the state texts, configuration sections and host lists the plug-ins keep
// or are handed, and of the shaders' slider annotations. One reader, so that
// a value reads alike wherever it is stored.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvane {

// The text after the white space the "C" locale's isspace knows (blank, \t,
// \n, \v, \f, \r) at its start.
std::string_view skip_c_space(std::string_view text);

// A base-10 integer at the start of `text` after C white space: at most one
// sign, then the digits; what follows them is not looked at. A value beyond
// the type's range is held at the bound it passed (so a negative number reads
// 0 as an unsigned one). Nothing when no digit is there.
std::optional<int32_t> leading_int32(std::string_view text);
std::optional<uint64_t> leading_uint64(std::string_view text);

// A decimal number at the very start of `text`, as strtof reads one in the
// "C" locale: a sign ('+' too), digits with a '.' and an exponent, or "inf",
// "infinity" or "nan" in any case; never a hexadecimal one. A value beyond
// float's range becomes an infinity, one too small for it a zero, each with
// its sign. `used` (when given) gets the number of characters read. Nothing
// when no number begins there.
std::optional<float> read_float(std::string_view text, size_t* used = nullptr);
// The same after C white space.
std::optional<float> leading_float(std::string_view text);

}  // namespace kelvane
