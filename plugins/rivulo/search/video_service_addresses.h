#pragma once
// Where the video service is reached: its data API, its watch pages and its
// thumbnail server. The defaults are the public hosts; a local stand-in takes
// all three (at()). Shared by the yt-dlp and the video-service search providers.

#include <string>
#include <string_view>

#include "rivulo/web/service_base.h"

namespace kelvane::plugin::rivulo {

struct VideoServiceAddresses {
    ServiceBase api{"www.googleapis.com", 443};
    ServiceBase watch{"www.youtube.com", 443};
    ServiceBase thumbnails{"i.ytimg.com", 443};

    // Every address on one server.
    static VideoServiceAddresses at(const ServiceBase& base) { return {base, base, base}; }

    // The watch page of a video: ".../watch?v=" and the id, percent-encoded.
    std::string watch_address(std::string_view video_id) const;
    // Its medium thumbnail: ".../vi/", the id percent-encoded, "/mqdefault.jpg".
    std::string thumbnail_address(std::string_view video_id) const;
};

}  // namespace kelvane::plugin::rivulo
