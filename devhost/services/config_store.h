#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devhost/base/profile_file.h"
#include "devhost/services/service.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

enum class ConfigWrite { stored, not_json, not_object, bad_flags, save_failed };

const char* describe(ConfigWrite result);

// The plug-ins' configuration: one JSON object per plug-in name, kept as
// compact JSON text (keys sorted), saved to a private file when one is given.
class ConfigStore : public Service {
public:
    // An empty path keeps everything in memory.
    explicit ConfigStore(std::string file_path = {});

    // Reads the file (a missing file is an empty store). False with a reason
    // when it cannot be read or is not a JSON object; the store is then empty
    // and every write fails (SaveFailed), so the file is left as it is. A
    // section that is not an object is not handed to its plug-in but kept and
    // written back as it was, until the plug-in writes its section.
    bool load(std::string* error);

    std::optional<std::string> section(std::string_view name) const;

    // flags kConfigReplace: the text becomes the section. kConfigMerge: each
    // top-level member of the text replaces the section's member of that name
    // (a key repeated in the text: the later one wins). The text must be a
    // JSON object.
    ConfigWrite write(std::string_view name, std::string_view text, int32_t flags);

    const std::string& last_save_error() const { return save_error_; }
    // The file was refused at start only for its mode: the start-up problem
    // said then that every section in it is ignored, that nothing will be
    // saved and how to make it private, so a write it refuses needs no word
    // of its own.
    bool refusals_said_at_start() const { return file_.open_to_others(); }

    // ---- Service ----
    const char* name() const override { return "configuration"; }
    // load(), a failure reported as a startup problem (for a file open to
    // others, with what that means and the fix), and one for each section
    // that is not an object.
    void start(ServiceContext& context) override;
    // Sections outlive their plug-ins: nothing to drop.
    void forget(Plugin&) override {}
    size_t count_owned_by(const Plugin*) const override { return 0; }
    std::vector<std::string> dump() const override;

private:
    bool save();

    ProfileFile file_;
    std::map<std::string, std::string, std::less<>> sections_;
    // Sections that are not objects, as compact JSON.
    std::map<std::string, std::string, std::less<>> unusable_;
    std::string save_error_;
    bool malformed_ = false;  // read, but not a JSON object
};

}  // namespace kelvane::devhost
