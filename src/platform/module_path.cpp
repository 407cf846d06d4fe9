#include "platform/module_path.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace kelvane::platform {

std::string module_path_containing(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') return {};
    std::error_code ec;
    // A library opened by a relative path reports that path.
    const std::filesystem::path path = std::filesystem::absolute(info.dli_fname, ec);
    return ec ? std::string() : path.string();
}

}  // namespace kelvane::platform
