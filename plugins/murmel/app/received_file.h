#pragma once
// Copies of received attachments in the user's downloads folder.

#include <cstdint>
#include <string>

#include "murmel/store/blob_store.h"

namespace kelvane::plugin::murmel {

// "<application data>/kelvane/downloads", or "kelvane_downloads" in the current
// folder without one.
std::string downloads_dir();

// Makes the downloads folder, and the one above it, when missing, in the mode
// the user's umask gives (received files are theirs to share as they like,
// unlike the plug-in's own data). False when it cannot be made.
[[nodiscard]] bool make_downloads_dir(const std::string& folder);

// Copies a received blob's file into `folder` under its name made safe
// (bare_file_name), or under name_<blob id>.ext (then name_<blob id>_<n>.ext)
// when that exists; never replaces a file. The target path, or empty when
// nothing was copied (no partial file is left behind).
std::string copy_received_file(const BlobRecord& record, const std::string& folder);

}  // namespace kelvane::plugin::murmel
