#pragma once
#include "dusklet/secret_text.h"

#include <string_view>

namespace kelvane::dusklet {

// Credentials are texts this bridge issued: a random token with a check value,
// so a text issued in an earlier process (kept in the host's vault) is still
// recognised and anything else is not.
bool issue_credentials(SecretText& out);
bool credentials_recognised(std::string_view text);

}  // namespace kelvane::dusklet
