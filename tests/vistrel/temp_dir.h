#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel_test {

// A fresh directory under the system's temporary folder, removed with its
// content when the object goes. Its path has links resolved, so it is the
// path a program started inside it finds as its current directory.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes a file (creating parent folders) and returns its full path.
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  std::string write(const std::string& name, std::string_view bytes) const;

 private:
  std::string path_;
};

// `size` bytes that start with `magic` and go on with varied filler.
std::vector<uint8_t> file_bytes(std::string_view magic, size_t size);

// The smallest header that the program takes for a PNG.
inline constexpr std::string_view kPngMagic = "\x89PNG\r\n\x1a\n";

}  // namespace vistrel_test
