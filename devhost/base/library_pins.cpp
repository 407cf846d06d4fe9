/*
 * Under AddressSanitizer, pins each already-loaded library outside a plug-in's folder by taking a
 * reference that dlclose never releases. It lists the process's libraries through dl_iterate_phdr,
 * canonicalises paths so links and relative pieces compare alike, and skips those under the
 * plug-in's folder. Without the sanitizer the call returns at once.
 */
#include "devhost/base/library_pins.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kelvane::devhost {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC marks an AddressSanitizer build with __SANITIZE_ADDRESS__, Clang through
// __has_feature(address_sanitizer); the check is settled at compile time.
constexpr bool kLeakChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLeakChecked = true;
#else
constexpr bool kLeakChecked = false;
#endif
#else
constexpr bool kLeakChecked = false;
#endif

std::vector<std::string> loaded_library_paths() {
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            // The program itself has no name; the kernel's vDSO has no path.
            if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/')
                static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name);
            // Returning 0 keeps dl_iterate_phdr walking through every loaded object.
            return 0;
        },
        &paths);
    return paths;
}

// weakly_canonical resolves the part of the path that exists; on any error the path is compared as
// given.
std::filesystem::path canonical_or_as_is(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : canonical;
}

// Compares whole path elements, so "/a/bc/x.so" does not lie in "/a/b" as a plain string-prefix
// test would claim.
bool lies_in(const std::filesystem::path& file, const std::filesystem::path& folder) {
    const auto [end, unused] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    return end == folder.end();
}

}  // namespace

void keep_outside_libraries_loaded(const std::string& plugin_path) {
    if (!kLeakChecked) return;
    const std::filesystem::path folder = canonical_or_as_is(plugin_path).parent_path();
    for (const std::string& path : loaded_library_paths()) {
        if (lies_in(canonical_or_as_is(path), folder)) continue;
        // Already loaded: only marked, never opened anew; the reference it
        // adds is never given back, which is the point.
        (void)dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

}  // namespace kelvane::devhost
