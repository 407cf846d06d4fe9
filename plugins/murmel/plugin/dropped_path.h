#pragma once
// Why a dropped path cannot be sent, in the words the person reads: what the
// thing is (a folder, a device, an empty file) and, where one exists, what to do.
#include <string>

namespace kelvane::plugin::murmel {

// Empty when `path` is a regular file with bytes that can be opened for reading.
std::string why_not_sendable(const std::string& path);

}  // namespace kelvane::plugin::murmel
