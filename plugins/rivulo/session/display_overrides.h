#pragma once
// What a panel shows of one playback session in place of the resolved texts
// (a queue item's own title, artwork and badge, say), and the now-playing
// record made of both: an empty override shows the resolved text.
#include <string>

#include "rivulo/model/playback_records.h"
#include "rivulo/session/playback_state.h"

namespace kelvane::plugin::rivulo {

class DisplayOverrides {
public:
    // Kept until the next call.
    void set(const std::string& source_label, const std::string& title, const std::string& subtitle,
             const std::string& artwork_url, const std::string& badge, const std::string& page_uri);

    // The record for `resolved` (the last result, a default one before any)
    // of the page `url`, at the player's position and duration.
    NowPlaying now_playing(const ResolveResult& resolved, const std::string& url, double position_s,
                           double duration_s) const;

private:
    std::string source_label_;
    std::string title_;
    std::string subtitle_;
    std::string artwork_url_;
    std::string badge_;
    std::string page_uri_;
};

}  // namespace kelvane::plugin::rivulo
