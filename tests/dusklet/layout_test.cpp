// The bridge's binary interface: every function exported, and the two records
// read at the byte offsets callers rely on.
#include "tests/dusklet/dusklet_fixture.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>

namespace dusklet_test {
namespace {

// The names that must be exported by libdusklet.so; the static_assert below holds the list at 45
// entries.
constexpr const char* kFunctions[] = {
    "sp_bridge_create",
    "sp_bridge_destroy",
    "sp_set_audio_callback",
    "sp_set_state_callback",
    "sp_connection_state",
    "sp_auth_login_with_credentials",
    "sp_auth_start_oauth",
    "sp_auth_poll_oauth",
    "sp_play_track",
    "sp_pause",
    "sp_resume",
    "sp_stop",
    "sp_set_volume",
    "sp_get_playback_snapshot",
    "sp_position_ms",
    "sp_seek",
    "sp_search",
    "sp_search_library",
    "sp_search_result_count",
    "sp_search_result_kind",
    "sp_search_result_uri",
    "sp_search_result_name",
    "sp_search_result_artist",
    "sp_search_result_album",
    "sp_search_result_art_url",
    "sp_search_result_duration_ms",
    "sp_search_result_free",
    "sp_get_user_playlists",
    "sp_playlist_result_count",
    "sp_playlist_result_uri",
    "sp_playlist_result_name",
    "sp_playlist_result_art_url",
    "sp_playlist_result_track_count",
    "sp_playlist_result_free",
    "sp_get_liked_songs_page",
    "sp_get_playlist_tracks",
    "sp_playlist_tracks_count",
    "sp_playlist_tracks_total",
    "sp_playlist_tracks_name",
    "sp_playlist_tracks_uri",
    "sp_playlist_tracks_track_name",
    "sp_playlist_tracks_artist",
    "sp_playlist_tracks_art_url",
    "sp_playlist_tracks_duration_ms",
    "sp_playlist_tracks_free",
};
static_assert(std::size(kFunctions) == 45);

// Copies sizeof(T) bytes from any offset, so unaligned values and pointers held in a byte array
// can be read without aliasing or alignment problems.
template <typename T>
T read_at(const unsigned char* bytes, size_t offset) {
    T value{};
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// Reads the NUL-terminated text that starts at the offset.
std::string string_at(const unsigned char* bytes, size_t offset) {
    return reinterpret_cast<const char*>(bytes + offset);
}

// copy_record fills this on the bridge's callback thread and the test reads it under the same
// mutex. bytes holds the 56-byte record: three int32 values at 0, 4 and 8, then five string
// pointers at 16, 24, 32, 40 and 48.
struct RawRecord {
    std::mutex mutex;
    unsigned char bytes[56] = {};
    std::string uri, name, artist, album, art_url;
    int calls = 0;
};

void copy_record(const sp_state_record* record, void* user) {
    auto* raw = static_cast<RawRecord*>(user);
    std::lock_guard lock(raw->mutex);
    // Copying the raw bytes lets the offsets be checked without relying on the struct's field
    // names.
    std::memcpy(raw->bytes, record, sizeof raw->bytes);
    // The strings live only during the callback: read them through the pointers at their offsets.
    auto text = [&](size_t offset) { return std::string(read_at<const char*>(raw->bytes, offset)); };
    raw->uri = text(16);
    raw->name = text(24);
    raw->artist = text(32);
    raw->album = text(40);
    raw->art_url = text(48);
    ++raw->calls;
}

using LayoutTest = DuskletTest;

TEST_F(LayoutTest, EveryFunctionOfTheInterfaceIsExported) {
    // The handle only confirms that the loader answers; the lookups themselves use RTLD_DEFAULT,
    // the global search scope.
    void* self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(self, nullptr);
    for (const char* name : kFunctions) {
        void* symbol = dlsym(RTLD_DEFAULT, name);
        ASSERT_NE(symbol, nullptr) << name;
        Dl_info info{};
        // dladdr maps each address back to the object that defines it, and that object's file name
        // must contain libdusklet.so.
        ASSERT_NE(dladdr(symbol, &info), 0) << name;
        EXPECT_NE(std::strstr(info.dli_fname, "libdusklet.so"), nullptr) << name << " comes from " << info.dli_fname;
    }
    dlclose(self);
    // Internals stay inside: only the interface and the controls leave the library.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZN7kelvane7dusklet8Registry3getEv"), nullptr);
}

TEST_F(LayoutTest, RecordsCarryTheirFieldsAtTheAgreedOffsets) {
    use_catalogue();
    // With the manual clock, time moves only through dusklet_control_advance, so the value checked
    // at offset 32 can be exactly 250.
    dusklet_control_set_manual_clock(1);
    sp_bridge* bridge = connected_bridge();
    RawRecord raw;
    sp_set_state_callback(bridge, copy_record, &raw);
    char error[512] = {};
    ASSERT_EQ(sp_play_track(bridge, "spotify:track:t01", error, sizeof error), 0) << error;
    ASSERT_EQ(dusklet_control_advance(250), 0);

    {
        std::lock_guard lock(raw.mutex);
        // Exactly one record must have arrived, carrying 1, 0 and 61000 in its three int32 slots
        // and the track's strings behind its pointers.
        ASSERT_EQ(raw.calls, 1);
        EXPECT_EQ(read_at<int32_t>(raw.bytes, 0), 1);
        EXPECT_EQ(read_at<int32_t>(raw.bytes, 4), 0);
        EXPECT_EQ(read_at<int32_t>(raw.bytes, 8), 61000);
        EXPECT_EQ(raw.uri, "spotify:track:t01");
        EXPECT_EQ(raw.name, "Harbour Lights");
        EXPECT_EQ(raw.artist, "The Kelps");
        EXPECT_EQ(raw.album, "Low Tide");
        EXPECT_EQ(raw.art_url, "http://127.0.0.1:9/art/low-tide.jpg");
    }

    // The snapshot holds its text inline: 256 bytes for the URI from offset 560, then 512 bytes
    // each at 816, 1328, 1840 and 2352, ending at 2352 + 512 = 2864, the block's size.
    alignas(8) unsigned char block[2864];
    std::memset(block, 0, sizeof block);
    ASSERT_EQ(sp_get_playback_snapshot(bridge, reinterpret_cast<sp_playback_snapshot*>(block)), 0);
    EXPECT_NE(read_at<uint64_t>(block, 0), 0u);
    EXPECT_EQ(read_at<int32_t>(block, 16), 1);
    EXPECT_EQ(read_at<int32_t>(block, 28), 0);
    // After the 250 ms advance, offset 32 holds 250, and offset 36 holds 61000, the same value the
    // record carried at offset 8.
    EXPECT_EQ(read_at<int32_t>(block, 32), 250);
    EXPECT_EQ(read_at<int32_t>(block, 36), 61000);
    EXPECT_EQ(string_at(block, 560), "spotify:track:t01");
    EXPECT_EQ(string_at(block, 816), "Harbour Lights");
    EXPECT_EQ(string_at(block, 1328), "The Kelps");
    EXPECT_EQ(string_at(block, 1840), "Low Tide");
    EXPECT_EQ(string_at(block, 2352), "http://127.0.0.1:9/art/low-tide.jpg");

    // Ending the track and syncing flips the int32 values at 16 and 28 from 1 and 0 to 0 and 1,
    // and moves offset 32 to 61000, the value at 36.
    dusklet_control_end_track();
    ASSERT_EQ(dusklet_control_sync(), 0);
    ASSERT_EQ(sp_get_playback_snapshot(bridge, reinterpret_cast<sp_playback_snapshot*>(block)), 0);
    EXPECT_EQ(read_at<int32_t>(block, 16), 0);
    EXPECT_EQ(read_at<int32_t>(block, 28), 1);
    EXPECT_EQ(read_at<int32_t>(block, 32), 61000);
}

TEST_F(LayoutTest, LongTextsAreCutOnACharacterBoundaryInsideTheirFields) {
    // 300 two-byte characters do not fit the 256-byte URI field.
    std::string uri;
    // 300 two-byte sequences make a 600-byte URI.
    for (int i = 0; i < 300; ++i) uri += "\xc3\xa9";
    use_catalogue(R"({"tracks": [{"uri": ")" + uri + R"(", "duration_ms": 1000}]})");
    sp_bridge* bridge = connected_bridge();
    char error[512] = {};
    // The over-long URI still plays; only its stored copy is cut.
    ASSERT_EQ(sp_play_track(bridge, uri.c_str(), error, sizeof error), 0) << error;
    sp_playback_snapshot snapshot{};
    ASSERT_EQ(sp_get_playback_snapshot(bridge, &snapshot), 0);
    std::string stored(snapshot.track_uri);
    // The 256-byte field leaves 255 bytes for text; 255 is odd, so cutting on a character boundary
    // keeps 127 characters, 254 bytes, rather than splitting the 128th.
    EXPECT_EQ(stored.size(), 254u);  // 127 whole characters and the NUL
    // The stored text must be exactly the first 254 bytes of the URI.
    EXPECT_EQ(uri.compare(0, stored.size(), stored), 0);
}

}  // namespace
}  // namespace dusklet_test
