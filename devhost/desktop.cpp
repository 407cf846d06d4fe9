/*
 * Stores plug-in images in a map keyed by ids counting up from 1. Destroyed ids are remembered, so
 * a second destroy can be told apart from an unknown id.
 */
#include "devhost/desktop.h"

namespace kelvane::devhost {

uint32_t Desktop::add_image(Plugin* owner, const uint8_t* rgba, int32_t width, int32_t height) {
    HostImage img;
    img.owner = owner;
    img.width = width;
    img.height = height;
    // Four bytes per pixel: a 3x2 image copies 24 bytes from rgba.
    size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    img.rgba.assign(rgba, rgba + bytes);
    uint32_t id = next_image_++;
    images_.emplace(id, std::move(img));
    ++created_;
    return id;
}

ImageDestroy Desktop::destroy_image(uint32_t id) {
    if (images_.erase(id)) {
        destroyed_.insert(id);
        ++destroyed_count_;
        return ImageDestroy::destroyed;
    }
    return destroyed_.count(id) ? ImageDestroy::already_destroyed : ImageDestroy::unknown;
}

const HostImage* Desktop::image(uint32_t id) const {
    auto it = images_.find(id);
    return it == images_.end() ? nullptr : &it->second;
}

void Desktop::remove_images_of(const Plugin* owner) {
    // Images removed here are not added to destroyed_ or to the destroyed count.
    std::erase_if(images_, [&](const auto& entry) { return entry.second.owner == owner; });
}

}  // namespace kelvane::devhost
