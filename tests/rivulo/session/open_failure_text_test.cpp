// What a person reads when a link gives nothing to play, or a stream gives
// nothing before it ends: the cause, the server it concerns, and what to do.
#include "rivulo/session/open_failure_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kelvane::plugin::rivulo;

// silent_pictures sets needs_dual_input, the flag the causes below describe as pictures without
// sound.
StreamVariant variant(bool silent_pictures, const std::string& url) {
    StreamVariant v;
    v.needs_dual_input = silent_pictures;
    v.url = url;
    return v;
}

// The cause counts what yt-dlp listed: an empty list, only silent pictures, formats without an
// address, and a mix of both each get their own wording, with "the one format" for a single entry
// and the count for more.
TEST(OpenFailureText, NoPlayableVariantSaysWhatYtDlpListed) {
    EXPECT_EQ(no_playable_variant_cause({}),
              "yt-dlp read the link but named no audio or video in it (no formats and no media address): it leads "
              "to nothing rivulo can play");
    EXPECT_EQ(no_playable_variant_cause({variant(true, "https://c/v1"), variant(true, "https://c/v2")}),
              "the 2 formats yt-dlp found for it hold only pictures without sound, which rivulo does not play on "
              "their own");
    EXPECT_EQ(no_playable_variant_cause({variant(false, "")}),
              "the one format yt-dlp found for it has no address to play");
    EXPECT_EQ(no_playable_variant_cause({variant(false, ""), variant(false, "")}),
              "none of the 2 formats yt-dlp found for it has an address to play");
    EXPECT_EQ(no_playable_variant_cause({variant(true, "https://c/v"), variant(false, "")}),
              "of the 2 formats yt-dlp found for it, 1 holds only pictures without sound, which rivulo does not play "
              "on their own, and the other has no address to play");
}

// A no_answer failure is described by its kind, not by FFmpeg's message: the cause names only host
// and port, drops the path and query, and gives the 15 s wait.
TEST(OpenFailureText, ATimeOutIsNoAnswerNotAFailedConnection) {
    const std::string cause =
        media_open_cause({MediaOpenFailure::no_answer, "Connection timed out"}, "http://127.0.0.1:8766/v.mp4?sig=x");
    EXPECT_EQ(cause,
              "the server did not answer: 127.0.0.1:8766 gave nothing to play within 15 s. Check the link and your "
              "connection");
    // The wording must not blame the connection itself.
    EXPECT_EQ(cause.find("could not connect"), std::string::npos);
}

// An MP4 that ends before its index is no unknown format: it is said to be cut short.
TEST(OpenFailureText, AnMp4WithoutItsIndexMayBeCutShort) {
    // The index_missing kind overrides FFmpeg's generic message and suggests getting the whole
    // file again.
    EXPECT_EQ(media_open_cause({MediaOpenFailure::index_missing, "Invalid data found when processing input"},
                               "http://127.0.0.1:8766/v.mp4"),
              "the file may be cut short: it begins as an MP4, but its index is not in it (FFmpeg: \"moov atom not "
              "found\"). Get the whole file (download it again), or play it from where it is whole");
}

TEST(OpenFailureText, AStreamThatEndedUnplayedSaysWhy) {
    // An unseekable server with an MP4-family file gets the faststart advice; the unread video
    // text is then left out of the cause.
    UnplayedEnd unseekable_mp4;
    unseekable_mp4.seekable = false;
    unseekable_mp4.mp4_family = true;
    unseekable_mp4.unread_video = "its picture format is unknown: FFmpeg read none of its pictures (h264)";
    EXPECT_EQ(unplayed_end_cause(unseekable_mp4, "http://127.0.0.1:8765/clip.mp4"),
              "the server at 127.0.0.1:8765 does not allow seeking (it ignores range requests), and an MP4 whose "
              "index comes after its media cannot be read without it. Play it from a server that allows range "
              "requests, or move its index to the front (ffmpeg -movflags +faststart)");

    UnplayedEnd unseekable;
    unseekable.seekable = false;
    // Without the MP4 flag the read error is quoted in parentheses, and an https address without a
    // port is named by its host alone.
    unseekable.read_error = "Input/output error";
    EXPECT_EQ(unplayed_end_cause(unseekable, "https://media.example/x.mkv"),
              "the server at media.example does not allow seeking (it ignores range requests), and this file cannot "
              "be read from start to end alone (Input/output error). Play it from a server that allows range "
              "requests");

    UnplayedEnd seekable;
    // On a seekable stream nothing about the server is said; the cause names the unread video
    // stream, so a bare file name works as the address.
    seekable.unread_video = "no decoder here reads its pictures (vp9)";
    EXPECT_EQ(unplayed_end_cause(seekable, "file.webm"),
              "FFmpeg read no audio or video from it; its video stream could not be read: no decoder here reads its "
              "pictures (vp9)");
}

}  // namespace
