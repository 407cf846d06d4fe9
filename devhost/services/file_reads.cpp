/*
 * Tracks, for each plug-in, the last path whose length it asked for. On that plug-in's next read,
 * the test hook runs only if the read is of the same path.
 */
#include "devhost/services/file_reads.h"

#include "devhost/base/plugin.h"

namespace kelvane::devhost {

void FileReads::length_answered(const Plugin& plugin, const std::string& path) {
    // A second length query before a read replaces the first path.
    pending_[&plugin] = path;
}

void FileReads::before_read(const Plugin& plugin, const std::string& path) {
    auto it = pending_.find(&plugin);
    if (it == pending_.end()) return;
    const bool follows = it->second == path;
    // Cleared whatever the path, so one length query arms the hook for at most one read.
    pending_.erase(it);
    if (!follows || !hook_) return;
    ++hook_runs_;
    // A copy: the hook may replace itself.
    Hook hook = hook_;
    hook(plugin, path);
}

void FileReads::forget(Plugin& plugin) {
    pending_.erase(&plugin);
}

size_t FileReads::count_owned_by(const Plugin* owner) const {
    return pending_.count(owner);
}

std::vector<std::string> FileReads::dump() const {
    std::vector<std::string> lines;
    for (const auto& [plugin, path] : pending_)
        lines.push_back(plugin->name() + " asked the length of " + path + ", no read yet");
    if (hook_)
        lines.push_back("a hook runs between length queries and reads (" + std::to_string(hook_runs_) +
                        " run(s) so far)");
    return lines;
}

}  // namespace kelvane::devhost
