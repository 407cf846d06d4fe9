#pragma once
// Files for the tests to show: a fresh folder per test, removed afterwards.
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane::plugin::tallyo::testing {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const;
    // Writes (replacing) a file, making its folders, and returns its path.
    std::string write(std::string_view name, std::string_view bytes) const;
    std::string append(std::string_view name, std::string_view bytes) const;
    // A file of `size` bytes that takes no room on disk (a hole).
    std::string sparse(std::string_view name, int64_t size) const;

private:
    std::string path_;
};

}  // namespace kelvane::plugin::tallyo::testing
