#include "rivulo/search/video_service_addresses.h"

#include "rivulo/web/url_encode.h"

namespace kelvane::plugin::rivulo {

// Ids are percent-encoded so that an id from a service's or a program's output
// can never add a query member or change the path; real video ids consist of
// unreserved characters only and pass unchanged.
std::string VideoServiceAddresses::watch_address(std::string_view video_id) const {
    return https_origin(watch) + "/watch?v=" + url_encode(video_id);
}

std::string VideoServiceAddresses::thumbnail_address(std::string_view video_id) const {
    return https_origin(thumbnails) + "/vi/" + url_encode(video_id) + "/mqdefault.jpg";
}

}  // namespace kelvane::plugin::rivulo
