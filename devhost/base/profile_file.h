#pragma once
#include <string>

namespace kelvane::devhost {

enum class ProfileRead { missing, ok, failed };

// One file of the profile folder that only the user may read (config.json,
// vault.json), read once and written whole on every change. A file that is
// there but could not be read (or holds what its store cannot take) is never
// written over: every entry in it would be lost. An empty path keeps the
// store in memory: reads find nothing, writes succeed.
class ProfileFile {
public:
    explicit ProfileFile(std::string path) : path_(std::move(path)) {}

    // Reads the file and hands its text to `take`, which returns why it cannot
    // take it (empty when it did). True when there is no file or `take` took
    // it; otherwise false with `error`, and every later write is refused.
    template <class Take>
    bool load(std::string* error, Take&& take) {
        std::string text;
        switch (read(text, error)) {
            case ProfileRead::missing:
                return true;
            case ProfileRead::failed:
                return false;
            case ProfileRead::ok:
                break;
        }
        std::string why = take(text);
        return why.empty() || refuse(std::move(why), error);
    }
    // Replaces the file's content; refused (false, with a reason) when the file could not be read.
    [[nodiscard]] bool write(const std::string& text, std::string* error) const;

    const std::string& path() const { return path_; }
    const std::string& broken() const { return broken_; }  // why it could not be read; empty when fine
    // Only its mode kept it unread: a file of the user's that others may read
    // or write, which chmod 600 makes usable.
    bool open_to_others() const { return open_to_others_; }
    void clear_broken() {
        broken_.clear();
        open_to_others_ = false;
    }

private:
    ProfileRead read(std::string& text, std::string* error);
    bool refuse(std::string why, std::string* error);

    std::string path_;
    std::string broken_;
    bool open_to_others_ = false;
};

}  // namespace kelvane::devhost
