#pragma once
// Which address is fetched for a requested cover image.

#include <string>
#include <string_view>

namespace kelvane::plugin::rivulo {

// For an address on the video service's thumbnail server (one that contains
// `thumbnail_host`, which must not be empty): the first "/vi_webp/" becomes
// "/vi/", then a final ".webp" becomes ".jpg", since the decoder reads no
// WebP. Every other address comes back unchanged.
std::string artwork_fetch_address(std::string_view url, std::string_view thumbnail_host);

// The larger variant of an audio-track cover: the first "-large" replaced by
// "-t500x500"; empty when the address holds no "-large".
std::string larger_artwork_variant(std::string_view url);

}  // namespace kelvane::plugin::rivulo
