#pragma once
// Older versions kept the service credentials in plain text in the
// configuration section. At load they move into the vault and out of the
// section.
#include <span>
#include <string>
#include <string_view>

#include "plugin_support/host_api.h"
#include "rivulo/plugin/credential_vault.h"

namespace kelvane::plugin::rivulo {

// The section text without the named top-level members: compact, members in
// ascending byte order, text as UTF-8. Null or empty gives the empty text; a
// text that is not exactly one JSON object comes back unchanged.
std::string scrub_config_secrets(const char* section, std::span<const CredentialKey> keys);

// Moves the plaintext credentials of `section` into the vault and removes
// from the section those that are safely there, logging each step. A key
// whose store failed stays in the section (and is tried again at the next
// load); a non-empty vault value is newer than the plaintext (set by a
// command since) and is kept.
void migrate_legacy_secrets(HostApi host, const char* section);

}  // namespace kelvane::plugin::rivulo
