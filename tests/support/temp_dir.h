#pragma once
// Temporary folders for tests, and reading back what was written there.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::test_support {

// A fresh, empty folder under the system's temporary folder, its path with
// links resolved (the path a program started inside it finds as its current
// directory); empty when none could be made.
std::string make_temp_dir(std::string_view prefix = "kelvane-test");
// Removes a folder and everything below it; quietly does nothing for "".
void remove_tree(const std::string& path);
// A whole file's bytes; empty when it cannot be read.
std::string read_file(const std::string& path);

// A temporary folder removed with its content when the object goes.
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "kelvane-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The full path of `name` inside the folder (nothing is created).
    std::string file(std::string_view name) const;
    // Writes a file (creating parent folders) and returns its full path. A
    // name that would leave the folder (absolute, or climbing out with "..")
    // is refused, and a write that did not happen throws: either fails the
    // test that asked for it, rather than leaving a file elsewhere or going
    // on without one.
    std::string write(std::string_view name, std::string_view bytes) const;
    std::string write(std::string_view name, const std::vector<uint8_t>& bytes) const;

private:
    std::string path_;
};

}  // namespace kelvane::test_support
