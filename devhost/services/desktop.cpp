#include "devhost/services/desktop.h"

#include "devhost/base/plugin.h"
#include "devhost/base/text_quote.h"

namespace kelvane::devhost {

uint32_t Desktop::add_image(Plugin* owner, const uint8_t* rgba, int32_t width, int32_t height) {
    HostImage& img = images_.add(owner);
    img.width = width;
    img.height = height;
    size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    img.rgba.assign(rgba, rgba + bytes);
    return img.id;
}

std::vector<std::string> Desktop::dump() const {
    std::vector<std::string> out;
    if (clipboard_) out.push_back("clipboard " + quote_text(*clipboard_));
    for (const std::string& url : urls_) out.push_back("opened " + quote_text(url));
    for (const HostImage* img : images_.records()) {
        out.push_back("image " + std::to_string(img->id) + " " + std::to_string(img->width) + "x" +
                      std::to_string(img->height) + " " + img->owner->name());
    }
    return out;
}

}  // namespace kelvane::devhost
