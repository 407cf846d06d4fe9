#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devhost/services/handle_table.h"
#include "devhost/services/service.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

class Plugin;

struct HostImage {
    uint32_t id = 0;
    Plugin* owner = nullptr;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;  // tightly packed, rows top first
};

// What the terminal's desktop would do for the plug-ins: the clipboard, the
// browser (addresses are recorded, never opened) and images for list rows.
class Desktop : public Service {
public:
    void set_clipboard(std::optional<std::string> text) { clipboard_ = std::move(text); }
    const std::optional<std::string>& clipboard() const { return clipboard_; }

    void record_url(std::string url) { urls_.push_back(std::move(url)); }
    const std::vector<std::string>& opened_urls() const { return urls_; }

    uint32_t add_image(Plugin* owner, const uint8_t* rgba, int32_t width, int32_t height);
    const HostImage* image(uint32_t id) const { return images_.find(id); }
    HandleTable<HostImage, uint32_t>& images() { return images_; }
    size_t images_created() const { return images_.added(); }
    size_t images_destroyed() const { return images_.removed(); }  // also those dropped with their plug-in
    size_t live_images() const { return images_.size(); }

    // ---- Service ----
    const char* name() const override { return "desktop"; }
    void forget(Plugin& plugin) override { images_.remove_owned_by(&plugin); }
    size_t count_owned_by(const Plugin* owner) const override { return images_.count_owned_by(owner); }
    std::vector<std::string> dump() const override;

private:
    std::optional<std::string> clipboard_;
    std::vector<std::string> urls_;
    HandleTable<HostImage, uint32_t> images_;
};

}  // namespace kelvane::devhost
