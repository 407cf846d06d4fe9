/*
 * Implements ScratchDir, a folder made with mkdtemp under the system temporary directory and
 * removed with everything in it when the object is destroyed. Its helpers build paths inside the
 * folder and write, append or size files there, and each returns the full path it touched.
 */
#include "scratch_files.h"

#include <filesystem>
#include <fstream>

namespace kelvane::plugin::tallyo::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "tallyo-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place with a unique suffix and creates the folder; if it
    // fails, path_ stays empty and the destructor removes nothing.
    if (char* made = mkdtemp(pattern.data())) path_ = made;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // The error_code overload keeps remove_all from throwing out of a destructor.
    if (!path_.empty()) fs::remove_all(path_, ec);
}

std::string ScratchDir::file(std::string_view name) const {
    return (fs::path(path_) / name).string();
}

std::string ScratchDir::write(std::string_view name, std::string_view bytes) const {
    std::string p = file(name);
    std::error_code ec;
    // Lets names such as "sub/b.gif" work; a failure here is ignored and only shows up as a failed
    // write.
    fs::create_directories(fs::path(p).parent_path(), ec);
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::string ScratchDir::append(std::string_view name, std::string_view bytes) const {
    std::string p = file(name);
    // Unlike write, this creates no parent folders.
    std::ofstream(p, std::ios::binary | std::ios::app).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::string ScratchDir::sparse(std::string_view name, int64_t size) const {
    std::string p = write(name, "");
    // The file is emptied first, so its final length is exactly size whatever it held before.
    fs::resize_file(p, static_cast<uintmax_t>(size));
    return p;
}

}  // namespace kelvane::plugin::tallyo::testing
