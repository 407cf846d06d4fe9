/*
 * Makes a uniquely named directory under the system temporary folder, keeps its link-resolved
 * path, writes files into it on request and removes it with all its content when the object is
 * destroyed; file_bytes builds repeatable sample content.
 */
#include "temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace vistrel_test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vistrel-test-XXXXXX").string();
  // When mkdtemp fails, path_ stays empty and the destructor then removes nothing.
  if (mkdtemp(pattern.data()) != nullptr) path_ = std::filesystem::canonical(pattern).string();
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, std::string_view bytes) const {
  const std::filesystem::path full = std::filesystem::path(path_) / name;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream(full, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return full.string();
}

std::string TempDir::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  return write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<uint8_t> file_bytes(std::string_view magic, size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = 0x9E3779B9u ^ static_cast<uint32_t>(size);
  for (size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    // A magic longer than size is cut to size; filler is the top byte of each step.
    bytes[i] = i < magic.size() ? static_cast<uint8_t>(magic[i]) : static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

}  // namespace vistrel_test
