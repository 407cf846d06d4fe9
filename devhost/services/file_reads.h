#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "devhost/services/service.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

class Plugin;

// The plug-ins' whole-file reads (read_file, entry 39) and a hook for tests.
// A plug-in reads a file in two calls, its length and then its bytes, and the
// file may change in between: the hook runs exactly there, so a test can
// shrink, grow or delete the file between a plug-in's length query and its read.
class FileReads : public Service {
public:
    // The plug-in and the path it asked the length of.
    using Hook = std::function<void(const Plugin& plugin, const std::string& path)>;

    // Runs before every read that follows a length query of the same path by
    // the same plug-in, until replaced; an empty hook removes it.
    void set_between_length_and_read(Hook hook) { hook_ = std::move(hook); }
    int hook_runs() const { return hook_runs_; }

    // For read_file: a length query answered with a length (the plug-in may
    // now read), and the read of a plug-in about to happen (the hook runs when
    // it follows a length query of that path).
    void length_answered(const Plugin& plugin, const std::string& path);
    void before_read(const Plugin& plugin, const std::string& path);

    // ---- Service ----
    const char* name() const override { return "file reads"; }
    // The length query it never followed with a read is dropped.
    void forget(Plugin& plugin) override;
    size_t count_owned_by(const Plugin* owner) const override;
    // "tallyo asked the length of /path, no read yet"; a line for the hook.
    std::vector<std::string> dump() const override;

private:
    // The path each plug-in asked the length of last, until it reads.
    std::map<const Plugin*, std::string> pending_;
    Hook hook_;
    int hook_runs_ = 0;
};

}  // namespace kelvane::devhost
