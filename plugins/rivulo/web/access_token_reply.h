#pragma once
// Reading the answer of an OAuth 2.0 token endpoint: a JSON object whose
// "access_token" member is the token.

#include <cstdint>
#include <string>

namespace kelvane::plugin::rivulo {

enum class TokenReply : uint8_t {
    token,      // `token` holds a non-empty token
    malformed,  // not a JSON object holding "access_token" as a string
    empty,      // "access_token" is the empty string
};

// Reads a 200 answer's body. The parsed answer's copy of the token is wiped,
// so the caller's `token` is the one copy left to wipe.
[[nodiscard]] TokenReply read_access_token(const std::string& body, std::string& token);

}  // namespace kelvane::plugin::rivulo
