#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "rivulo/model/playback_records.h"

namespace kelvane::plugin::rivulo {

struct InputOption {
    std::string key;
    std::string value;
};

// The demuxer options for one request, in the order they are set.
struct InputOptions {
    std::vector<InputOption> options;
    bool network = false;  // the network set was added (reconnects, time-outs, protocol whitelist)
};

// "http://" or "https://" at the start, or ".m3u8" anywhere; any case.
bool is_network_url(std::string_view url);
// A network URL read by FFmpeg's HLS demuxer (its name holds "hls" or
// "applehttp"); a null or empty name leaves the URL test alone to decide.
bool is_hls_input(std::string_view url, const char* demuxer_name);
// CR and LF removed: a value that carried them could add request headers of its own.
std::string without_line_breaks(std::string_view text);
// Protocols FFmpeg may use for the input: the web ones for an http(s) address,
// local files (and their decryption) otherwise.
std::string protocol_whitelist_for(std::string_view url);

InputOptions input_options_for(const MediaOpenRequest& request);

}  // namespace kelvane::plugin::rivulo
