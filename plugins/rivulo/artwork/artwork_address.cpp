/*
 * Rewrites a cover address before it is fetched: thumbnail-server WebP addresses become JPEG ones,
 * and audio-track covers get a larger-size variant.
 */
#include "rivulo/artwork/artwork_address.h"

namespace kelvane::plugin::rivulo {

std::string artwork_fetch_address(std::string_view url, std::string_view thumbnail_host) {
    std::string address(url);
    // The empty check is needed because find of an empty view matches at position 0, which would
    // rewrite every address.
    if (thumbnail_host.empty() || url.find(thumbnail_host) == std::string_view::npos) return address;
    constexpr std::string_view webp_folder = "/vi_webp/";
    if (const auto at = address.find(webp_folder); at != std::string::npos) {
        address.replace(at, webp_folder.size(), "/vi/");
    }
    constexpr std::string_view webp_suffix = ".webp";
    if (address.ends_with(webp_suffix))
        address.replace(address.size() - webp_suffix.size(), webp_suffix.size(), ".jpg");
    return address;
}

std::string larger_artwork_variant(std::string_view url) {
    constexpr std::string_view large = "-large";
    const auto at = url.find(large);
    if (at == std::string_view::npos) return {};
    std::string variant(url);
    // For example ".../abc-large.jpg" becomes ".../abc-t500x500.jpg"; only the first "-large"
    // changes.
    variant.replace(at, large.size(), "-t500x500");
    return variant;
}

}  // namespace kelvane::plugin::rivulo
