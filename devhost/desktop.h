#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kelvane::devhost {

class Plugin;

struct HostImage {
    Plugin* owner = nullptr;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;  // tightly packed, rows top first
};

enum class ImageDestroy { destroyed, already_destroyed, unknown };

// What the terminal's desktop would do for the plug-ins: the clipboard, the
// browser (addresses are recorded, never opened) and images for list rows.
class Desktop {
public:
    void set_clipboard(std::optional<std::string> text) { clipboard_ = std::move(text); }
    const std::optional<std::string>& clipboard() const { return clipboard_; }

    void record_url(std::string url) { urls_.push_back(std::move(url)); }
    const std::vector<std::string>& opened_urls() const { return urls_; }

    uint32_t add_image(Plugin* owner, const uint8_t* rgba, int32_t width, int32_t height);
    ImageDestroy destroy_image(uint32_t id);
    const HostImage* image(uint32_t id) const;
    void remove_images_of(const Plugin* owner);
    size_t images_created() const { return created_; }
    size_t images_destroyed() const { return destroyed_count_; }
    size_t live_images() const { return images_.size(); }

private:
    std::optional<std::string> clipboard_;
    std::vector<std::string> urls_;
    std::map<uint32_t, HostImage> images_;
    std::set<uint32_t> destroyed_;
    uint32_t next_image_ = 1;
    size_t created_ = 0, destroyed_count_ = 0;
};

}  // namespace kelvane::devhost
