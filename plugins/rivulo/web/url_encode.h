#pragma once

#include <string>
#include <string_view>

namespace kelvane::plugin::rivulo {

// Percent-encodes one query value (or one path segment): the unreserved
// characters of RFC 3986 (letters, digits, "-", ".", "_", "~") stay, every
// other byte becomes "%" and two upper-case hexadecimal digits.
std::string url_encode(std::string_view value);

}  // namespace kelvane::plugin::rivulo
