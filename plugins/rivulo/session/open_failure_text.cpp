/*
 * Builds what the person reads for three failures: a media open error, a resolve with no playable
 * variant, and a stream that ended before anything played. Each function picks a cause from the
 * failure's kind or flags. The server is named through server_of(url) rather than by the full
 * address, and FFmpeg's detail is added in brackets when there is any. Shared phrases are kept as
 * constants and joined into the causes.
 */
#include "rivulo/session/open_failure_text.h"

#include "rivulo/playback/failure_causes.h"
#include "rivulo/player/input_open.h"

namespace kelvane::plugin::rivulo {
namespace {

// An empty detail yields nothing, so no empty "()" follows a cause.
std::string in_brackets(std::string_view detail) {
    return detail.empty() ? std::string() : " (" + std::string(detail) + ")";
}

constexpr const char* kNoMedia = ": the link does not lead to audio or video";
constexpr const char* kNoSeeking = " does not allow seeking (it ignores range requests)";
constexpr const char* kSeekingAdvice =
    "Play it from a server that allows range requests, or move its index to the front (ffmpeg -movflags +faststart)";

}  // namespace

// Defined outside the anonymous namespace because the header declares it extern;
// unplayed_end_cause appends it too.
const char* const kCutShort =
    "the file is cut short: its index names media past its end. Get the whole file (download it again), or play "
    "it from where it is whole";

std::string media_open_cause(const MediaOpenError& error, std::string_view url) {
    switch (error.kind) {
        case MediaOpenFailure::unreachable:
            return connect_failure_text(url, error.detail) + ". Check the link and your connection";
        case MediaOpenFailure::no_answer:
            return "the server did not answer: " + server_of(url) + " gave nothing to play within " +
                   std::to_string(kStreamOpenLimit.count()) + " s. Check the link and your connection";
        case MediaOpenFailure::needs_seeking:
            return "the server at " + server_of(url) + kNoSeeking +
                   ", and this MP4 keeps its index after its media: once the index is read, none of the media can "
                   "be read again. " +
                   kSeekingAdvice;
        case MediaOpenFailure::index_missing:
            return "the file may be cut short: it begins as an MP4, but its index is not in it (FFmpeg: \"moov "
                   "atom not found\"). Get the whole file (download it again), or play it from where it is whole";
        case MediaOpenFailure::server_refused:
            return "the server at " + server_of(url) + " refused it" + in_brackets(error.detail);
        case MediaOpenFailure::not_media:
            return "its format was not recognised" + in_brackets(error.detail) + kNoMedia;
        case MediaOpenFailure::unreadable:
            return "its streams could not be read" + in_brackets(error.detail);
        case MediaOpenFailure::no_streams:
            return std::string("no audio or video found in it") + kNoMedia;
        case MediaOpenFailure::unplayable:
            return "none of its audio or video can be decoded here (no decoder for its format)";
        case MediaOpenFailure::no_audio_output:
            return "it holds audio only, and the host offers no audio output to play it on";
        case MediaOpenFailure::other:
            return error.detail.empty() ? std::string("FFmpeg gave no reason") : error.detail;
        // none is not a failure, but it still gets the fallback text after the switch.
        case MediaOpenFailure::none:
            break;
    }
    return "FFmpeg gave no reason";
}

std::string no_playable_variant_cause(const std::vector<StreamVariant>& variants) {
    if (variants.empty()) {
        return "yt-dlp read the link but named no audio or video in it (no formats and no media address): it "
               "leads to nothing rivulo can play";
    }
    // Only variants that need a second input, which are pictures without sound, are counted; the
    // text treats every other variant as one without an address.
    size_t silent_pictures = 0;
    for (const StreamVariant& v : variants) {
        if (v.needs_dual_input) ++silent_pictures;
    }
    const size_t n = variants.size();
    const std::string listed =
        (n == 1 ? std::string("the one format") : "the " + std::to_string(n) + " formats") + " yt-dlp found for it";
    const std::string alone = "only pictures without sound, which rivulo does not play on their own";
    // Three cases by count. With 3 variants, all 3 silent gives "the 3 formats yt-dlp found for it
    // hold only pictures...". With none silent it gives "none of the 3 formats ... has an address
    // to play". With 1 silent it gives "of the 3 formats ..., 1 holds ..., and the others have no
    // address to play".
    if (silent_pictures == n) return listed + (n == 1 ? " holds " : " hold ") + alone;
    if (silent_pictures == 0)
        return n == 1 ? listed + " has no address to play" : "none of " + listed + " has an address to play";
    return "of " + listed + ", " + std::to_string(silent_pictures) + (silent_pictures == 1 ? " holds " : " hold ") +
           alone + ", and the other" + (n - silent_pictures == 1 ? " has" : "s have") + " no address to play";
}

std::string unplayed_end_cause(const UnplayedEnd& end, std::string_view url) {
    // A cut file is short whether or not its server allows seeking.
    if (!end.seekable && !end.cut_short) {
        const std::string text = "the server at " + server_of(url) + kNoSeeking;
        // MP4-family files get the faststart advice; any other format gets FFmpeg's read error and
        // only the range-request advice.
        if (end.mp4_family) {
            return text + ", and an MP4 whose index comes after its media cannot be read without it. " + kSeekingAdvice;
        }
        return text + ", and this file cannot be read from start to end alone" + in_brackets(end.read_error) +
               ". Play it from a server that allows range requests";
    }
    // Adds FFmpeg's read error, the video stream's own error and the cut-short cause, each only
    // when present, e.g. "FFmpeg read no audio or video from it; its video stream could not be
    // read: X".
    std::string text = "FFmpeg read no audio or video from it";
    if (!end.read_error.empty()) text += " (" + end.read_error + ")";
    if (!end.unread_video.empty()) text += "; its video stream could not be read: " + end.unread_video;
    if (end.cut_short) text += std::string("; ") + kCutShort;
    return text;
}

}  // namespace kelvane::plugin::rivulo
