#pragma once
// printf-style formatting into a string of any length; callers cut the result
// to their buffer afterwards, on a character boundary.
#include <cstdarg>
#include <string>

namespace kelvane::plugin::tallyo {

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vformatted(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace kelvane::plugin::tallyo
