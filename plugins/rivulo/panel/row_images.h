#pragma once
// The host images behind the list rows' covers, one per artwork address:
// asked of the loader while absent, made once the cover is loaded, a failure
// remembered as 0 so the address is not tried again, and destroyed once no
// list shows the address any more.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "plugin_support/host_api.h"

namespace kelvane::plugin::rivulo {

class ArtworkCache;
class ArtworkLoader;
class BrowseModel;
class PlayQueue;
class SearchModel;

class RowImages {
public:
    RowImages(HostApi host, ArtworkCache* cache, ArtworkLoader* loader) : host_(host), cache_(cache), loader_(loader) {}

    // The image of `url`; 0 while there is none (yet).
    uint32_t image(const std::string& url);
    // Images for the artwork of every row the lists will show, made (or asked
    // for) before the rows are worked out.
    void prepare(const BrowseModel& browse, const SearchModel* search, const PlayQueue* queue);
    void drop_unshown(const std::vector<std::string>& shown);
    void destroy_all();

    size_t count() const { return images_.size(); }
    const std::unordered_map<std::string, uint32_t>& by_address() const { return images_; }

private:
    HostApi host_;
    ArtworkCache* cache_;
    ArtworkLoader* loader_;
    std::unordered_map<std::string, uint32_t> images_;
};

}  // namespace kelvane::plugin::rivulo
