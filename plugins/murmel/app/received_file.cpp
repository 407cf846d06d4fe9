#include "murmel/app/received_file.h"

#include "murmel/protocol/peer_names.h"
#include "platform/app_paths.h"
#include "platform/file_system.h"

namespace kelvane::plugin::murmel {

namespace {

constexpr int kMaxNameTries = 100;

std::string candidate_name(const std::string& name, uint64_t blob_id, int attempt) {
    if (attempt == 0) return name;
    std::string tag = "_" + std::to_string(blob_id);
    if (attempt > 1) tag += "_" + std::to_string(attempt);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return name + tag;
    return name.substr(0, dot) + tag + name.substr(dot);
}

}  // namespace

std::string downloads_dir() {
    const std::string base = platform::app_data_dir();
    return base.empty() ? std::string("kelvane_downloads") : platform::join_path(base, "kelvane/downloads");
}

bool make_downloads_dir(const std::string& folder) {
    // Downloads are the user's own files, not the plug-in's data: made with
    // the mode every other program of the user's gives a new folder.
    const size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        const std::string parent = folder.substr(0, slash);
        if (!platform::path_exists(parent) && !platform::make_dir(parent)) return false;
    }
    return platform::make_dir(folder);
}

std::string copy_received_file(const BlobRecord& record, const std::string& folder) {
    if (record.id == 0) return {};
    // The store holds the name as the transfer cleaned it; the same rule again
    // keeps a name that reached the store some other way out of harm's way too.
    const std::string name = bare_file_name(record.filename);
    for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
        const std::string target = platform::join_path(folder, candidate_name(name, record.id, attempt));
        switch (platform::copy_to_new_file(record.local_path, target)) {
            case platform::NewFileCopy::copied:
                return target;
            case platform::NewFileCopy::exists:
                continue;
            case platform::NewFileCopy::failed:
                return {};
        }
    }
    return {};
}

}  // namespace kelvane::plugin::murmel
