#pragma once
// Which media addresses of a resolve the session hands to the player. The
// answer comes from outside (a page, through yt-dlp): an address naming file,
// ftp, pipe, concat, subfile, data or any other protocol FFmpeg knows would let
// a page make the player read the local disk or speak protocols it has no
// business with. Only http and https are played; the player then allows
// FFmpeg nothing but the protocols under them. An address naming no scheme
// at all is a path, as the tests' stand-in media are; yt-dlp never gives one
// (it joins relative addresses to the page's).
#include <string>
#include <string_view>

namespace kelvane::plugin::rivulo {

// The scheme `url` names as FFmpeg reads it (the text before the first ':'
// when no '/' comes before it), empty when it names none.
std::string_view media_address_scheme(std::string_view url);

// `url` names no scheme, or http or https in any case.
bool media_address_allowed(std::string_view url);

}  // namespace kelvane::plugin::rivulo
