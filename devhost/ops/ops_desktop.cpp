// Host operations: clipboard, browser and images.
#include "devhost/ops/op_call.h"
#include "devhost/ops/operation_groups.h"
#include "devhost/services/desktop.h"

namespace kelvane::devhost {
namespace {

// Larger images are refused: no list row needs one and the size math stays in range.
constexpr int32_t kMaxImageSide = 8192;

// The clipboard is copied into the plug-in's returned().clipboard, so the pointer stays valid
// until that string is next assigned. Null means the clipboard holds no value.
const char* get_clipboard_text(KelvaneHost* h) {
    OpCall c(h, "get_clipboard_text");
    if (!c) return nullptr;
    const auto& clip = c.service<Desktop>().clipboard();
    if (!clip) return nullptr;
    std::string& held = c.plugin().returned().clipboard;
    held = *clip;
    return held.c_str();
}

// The address is only recorded in the Desktop service. Empty text is refused.
void open_url(KelvaneHost* h, const char* url) {
    OpCall c(h, "open_url");
    if (!c) return;
    std::string u = c.text(url, "url");
    if (u.empty()) {
        c.fault("empty address");
        return;
    }
    c.service<Desktop>().record_url(std::move(u));
}

uint32_t create_image(KelvaneHost* h, const uint8_t* rgba, int32_t width, int32_t height) {
    OpCall c(h, "create_image");
    if (!c) return 0;
    // Each side must be in 1..8192, e.g. 8192x8192 passes and 8193x10 is refused. A null pixel
    // pointer adds "null pixels, " before the size in the fault.
    if (!rgba || width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
        c.fault(std::string(rgba ? "" : "null pixels, ") + "size " + std::to_string(width) + "x" +
                std::to_string(height));
        return 0;
    }
    // The image id is tied to the calling plug-in, which is what destroy_image's ownership check
    // compares against.
    return c.service<Desktop>().add_image(&c.plugin(), rgba, width, height);
}

void destroy_image(KelvaneHost* h, uint32_t image_id) {
    OpCall c(h, "destroy_image");
    if (!c) return;
    HandleTable<HostImage, uint32_t>& images = c.service<Desktop>().images();
    // The ownership check and the removal use the same images table. "destroyed twice" is the
    // wording for an id already removed.
    if (c.owned(images, image_id, "image", "destroyed twice")) images.remove(image_id);
}

}  // namespace

void install_desktop_ops(KelvaneHostTable& t) {
    t.get_clipboard_text = get_clipboard_text;
    t.open_url = open_url;
    t.create_image = create_image;
    t.destroy_image = destroy_image;
}

}  // namespace kelvane::devhost
