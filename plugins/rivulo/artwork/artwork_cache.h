#pragma once
// The plug-in-wide store of decoded cover images by address, shared by every
// panel: at most 128 entries after every store, the least recently touched
// going first. Pending and failed addresses are remembered too, so a panel
// asks the loader only for an address the cache does not know. Host thread
// only; no lock.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "rivulo/artwork/artwork_image.h"

namespace kelvane::plugin::rivulo {

enum class ArtworkState : uint8_t { absent = 0, pending = 1, loaded = 2, failed = 3 };

struct ArtworkEntry {
    ArtworkState state = ArtworkState::absent;
    ArtworkImage image;
    uint64_t last_use = 0;  // unique, increasing stamps
};

class ArtworkCache {
public:
    static constexpr size_t max_entries = 128;

    // The entry becomes loaded with the image's pixels moved in (its old
    // pixels released) and is touched; then the least recently touched
    // entries, of any state, go until at most max_entries remain.
    void store(const std::string& url, ArtworkImage&& image);
    // The entry becomes failed or pending and is touched; pixels of an
    // earlier load stay in it, out of find_image's reach.
    void mark_failed(const std::string& url);
    void mark_pending(const std::string& url);

    // Absent for an unknown address; touches nothing.
    ArtworkState state_of(const std::string& url) const;
    // The loaded image, or null; a hit touches the entry. Valid until the next store.
    const ArtworkImage* find_image(const std::string& url);

    size_t size() const { return entries_.size(); }

private:
    ArtworkEntry& touch(const std::string& url);
    void evict();

    std::unordered_map<std::string, ArtworkEntry> entries_;
    uint64_t use_counter_ = 0;
};

}  // namespace kelvane::plugin::rivulo
