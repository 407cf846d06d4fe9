#pragma once

#include <string>
#include <string_view>

namespace kelvane::plugin::rivulo {

// Percent-encodes one query value (or one path segment): the unreserved
// characters of RFC 3986 (letters, digits, "-", ".", "_", "~") stay, every
// other byte becomes "%" and two upper-case hexadecimal digits.
std::string url_encode(std::string_view value);

// Makes a path and query safe for the request line while sending it as the
// caller wrote it: only bytes outside 0x21-0x7E (controls, the space, bytes of
// 0x80 and above) become "%" and two upper-case hexadecimal digits. A "+" or
// an escape already present stays as it is, so an address that a service
// handed out (a next-page address) reaches it unchanged.
std::string encode_request_target(std::string_view target);

}  // namespace kelvane::plugin::rivulo
