#pragma once
// What the credential and address commands take from the clipboard: the text
// with blanks and line breaks around it removed and, for credentials, one pair
// of matching quotes (a value copied from a JSON file or a shell line).
#include <string>
#include <string_view>

#include "plugin_support/host_api.h"

namespace kelvane::plugin::rivulo {

// Without its first and last character when it has at least two, begins with
// a double or a single quote and ends with the same one; otherwise unchanged.
// One pair only, and the result is not trimmed again.
std::string strip_matching_quotes(std::string_view text);

// The clipboard trimmed of space, tab, CR and LF at both ends; empty when the
// host has no text (or no clipboard).
std::string clipboard_trimmed(HostApi host);

// The clipboard trimmed, then stripped of one pair of matching quotes. The
// copies made on the way are wiped; the caller wipes the result after use.
std::string clipboard_secret(HostApi host);

}  // namespace kelvane::plugin::rivulo
