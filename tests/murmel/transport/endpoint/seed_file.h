#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace murmel_endpoint {

// The seed stored in `path` as 64 hex characters; when the file does not
// exist a fresh seed is drawn and written there (owner-only). None when the
// file cannot be read, holds something else, or cannot be written.
std::optional<std::array<uint8_t, 32>> load_or_create_seed(const std::string& path);

// A fresh seed from the system's random source.
std::optional<std::array<uint8_t, 32>> fresh_seed();

}  // namespace murmel_endpoint
