#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kelvane::test_support {
namespace {

// A name that cannot put the file anywhere but inside the folder: relative,
// and not above the folder once its ".." parts are taken into account.
bool stays_inside(std::string_view name) {
    const std::filesystem::path path(name);
    if (path.empty() || path.has_root_path()) return false;
    const std::filesystem::path normal = path.lexically_normal();
    return !normal.empty() && *normal.begin() != ".." && normal != ".";
}

}  // namespace

std::string make_temp_dir(std::string_view prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    std::error_code ec;
    const auto resolved = std::filesystem::canonical(pattern, ec);
    return ec ? pattern : resolved.string();
}

void remove_tree(const std::string& path) {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TempDir::TempDir(std::string_view prefix) : path_(make_temp_dir(prefix)) {}

TempDir::~TempDir() {
    remove_tree(path_);
}

std::string TempDir::file(std::string_view name) const {
    return (std::filesystem::path(path_) / name).string();
}

std::string TempDir::write(std::string_view name, std::string_view bytes) const {
    if (path_.empty()) throw std::runtime_error("no temporary folder to write \"" + std::string(name) + "\" in");
    if (!stays_inside(name)) {
        throw std::invalid_argument("\"" + std::string(name) + "\" is no name inside the temporary folder " + path_);
    }
    const std::filesystem::path full = std::filesystem::path(path_) / name;
    std::error_code ignored;  // a folder that could not be made fails the write below
    std::filesystem::create_directories(full.parent_path(), ignored);
    std::ofstream out(full, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("could not write " + full.string());
    return full.string();
}

std::string TempDir::write(std::string_view name, const std::vector<uint8_t>& bytes) const {
    return write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace kelvane::test_support
