// Search and library listings answered from a fixture catalogue: paging,
// kinds, missing texts, and the catalogue's own loading.
#include "tests/dusklet/dusklet_fixture.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <vector>

namespace dusklet_test {
namespace {

using nlohmann::json;

// Turns a null text into "<null>" so a missing field can be compared as a string. A std::string
// built from a null pointer is undefined.
std::string or_null(const char* text) {
    return text == nullptr ? "<null>" : text;
}

// One search result copied out of the C interface, so it outlives the freed set.
struct Entry {
    std::string kind, uri, name, artist, album, art_url;
    int32_t duration_ms = 0;
};

// Reads and releases a search set.
std::vector<Entry> drain(sp_search_result* set) {
    std::vector<Entry> out;
    for (int32_t i = 0; i < sp_search_result_count(set); ++i) {
        out.push_back(Entry{or_null(sp_search_result_kind(set, i)), or_null(sp_search_result_uri(set, i)),
                            or_null(sp_search_result_name(set, i)), or_null(sp_search_result_artist(set, i)),
                            or_null(sp_search_result_album(set, i)), or_null(sp_search_result_art_url(set, i)),
                            sp_search_result_duration_ms(set, i)});
    }
    sp_search_result_free(set);
    return out;
}

// The URIs in result order, for comparing whole result lists.
std::vector<std::string> uris(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const Entry& e : entries) out.push_back(e.uri);
    return out;
}

// 45 tracks named "Echo 01".."Echo 45", an album that also matches, and 120 liked tracks.
std::string paging_catalogue() {
    json tracks = json::array(), liked = json::array();
    for (int i = 1; i <= 45; ++i) {
        char name[16];
        // The two-digit padding makes "Echo 07" a unique name, so a search for it finds one track.
        std::snprintf(name, sizeof name, "Echo %02d", i);
        tracks.push_back({{"uri", "spotify:track:echo" + std::to_string(i)},
                          {"name", name},
                          {"artist", "Choir"},
                          {"duration_ms", 1000 * i}});
    }
    for (int i = 1; i <= 120; ++i) {
        std::string uri = "spotify:track:liked" + std::to_string(i);
        tracks.push_back({{"uri", uri}, {"name", "Liked " + std::to_string(i)}, {"duration_ms", 2000}});
        liked.push_back(uri);
    }
    json albums = json::array({{{"uri", "spotify:album:echo"}, {"name", "Echo Chamber"}, {"tracks", json::array()}}});
    return json{{"tracks", tracks}, {"albums", albums}, {"liked", liked}}.dump();
}

// Search helpers that fail the test when no set comes back. The bridge is connected in each test
// after its catalogue is chosen.
class CatalogueResultsTest : public DuskletTest {
protected:
    // The page size is fixed at 20, so offset alone picks the page.
    sp_search_result* search(const char* query, const char* type, int32_t offset = 0) {
        char error[512] = {};
        sp_search_result* set = sp_search(bridge_, query, type, 20, offset, error, sizeof error);
        EXPECT_NE(set, nullptr) << error;
        return set;
    }
    // The default limit of 50 is larger than the fixture library, so every saved entry fits.
    sp_search_result* library(const char* query, int32_t limit = 50) {
        char error[512] = {};
        sp_search_result* set = sp_search_library(bridge_, query, limit, error, sizeof error);
        EXPECT_NE(set, nullptr) << error;
        return set;
    }

    sp_bridge* bridge_ = nullptr;
};

// 45 tracks match in pages of 20: offset 0 gives 20 starting at Echo 01, 20 gives 20 from Echo 21,
// and 40 gives the last 5 from Echo 41. 45 and 60 are past the end and give nothing.
TEST_F(CatalogueResultsTest, SearchPagesTracksByOffset) {
    use_catalogue(paging_catalogue());
    bridge_ = connected_bridge();
    struct Case {
        int32_t offset;
        size_t count;
        const char* first;
    };
    for (const Case& c : {Case{0, 20, "Echo 01"}, Case{20, 20, "Echo 21"}, Case{40, 5, "Echo 41"}, Case{45, 0, nullptr},
                          Case{60, 0, nullptr}}) {
        SCOPED_TRACE(c.offset);
        std::vector<Entry> page = drain(search("echo", "track", c.offset));
        ASSERT_EQ(page.size(), c.count);
        if (c.first != nullptr) {
            EXPECT_EQ(page.front().name, c.first);
        }
        for (const Entry& e : page) EXPECT_EQ(e.kind, "track");  // never the album named "Echo Chamber"
    }
    // Matching ignores case, and the full name picks exactly one track.
    std::vector<Entry> one = drain(search("ECHO 07", "track"));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].duration_ms, 7000);
    EXPECT_EQ(one[0].artist, "Choir");
}

TEST_F(CatalogueResultsTest, SearchFindsEachKindByItsType) {
    use_catalogue();
    bridge_ = connected_bridge();
    struct Case {
        const char* type;
        const char* query;
        std::vector<std::string> uris;
    };
    // Each case gives the type, the query and the URIs expected in order. Every result must also
    // be of the requested kind.
    const Case cases[] = {
        {"track", "harbour", {"spotify:track:t01", "spotify:track:t05"}},  // by name, then by album
        {"track", "mara quill", {"spotify:track:t03", "spotify:track:t05"}},
        {"album", "tide", {"spotify:album:a01"}},
        {"artist", "mara", {"spotify:artist:r02"}},
        {"playlist", "harbour", {"spotify:playlist:p01"}},
        {"track", "nothing like this", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.query);
        std::vector<Entry> found = drain(search(c.query, c.type));
        EXPECT_EQ(uris(found), c.uris);
        for (const Entry& e : found) EXPECT_EQ(e.kind, c.type);
    }
    char error[512] = {};
    // An unsupported type fails with no set.
    EXPECT_EQ(sp_search(bridge_, "harbour", "podcast", 20, 0, error, sizeof error), nullptr);
    EXPECT_STREQ(error, "unsupported search type \"podcast\"");
    // A query of spaces alone counts as empty.
    EXPECT_EQ(sp_search(bridge_, "  ", "track", 20, 0, error, sizeof error), nullptr);
    EXPECT_STREQ(error, "the search query is empty");
}

TEST_F(CatalogueResultsTest, LibrarySearchCoversEveryKindTheUserSaved) {
    use_catalogue();
    bridge_ = connected_bridge();
    // An empty library query returns every saved entry in this order of kinds.
    std::vector<Entry> all = drain(library(""));
    std::vector<std::string> kinds;
    for (const Entry& e : all) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"playlist", "album", "artist", "track", "playlist", "track"}));
    // "kelps" matches both an album and an artist, in library order.
    EXPECT_EQ(uris(drain(library("kelps"))), (std::vector<std::string>{"spotify:album:a01", "spotify:artist:r01"}));
    // Saved items only: the track "Lantern" is in the catalogue but not in the library.
    EXPECT_TRUE(drain(library("lantern")).empty());
    // The limit caps the number of results.
    EXPECT_EQ(drain(library("", 2)).size(), 2u);

    std::vector<Entry> playlist = drain(library("morning"));
    ASSERT_EQ(playlist.size(), 1u);
    // A playlist's artist text is its owner's name.
    EXPECT_EQ(playlist[0].artist, "listener");  // the owner, shown as "by listener"
}

TEST_F(CatalogueResultsTest, MissingTextsComeBackAsNull) {
    use_catalogue();
    bridge_ = connected_bridge();
    std::vector<Entry> all = drain(library(""));
    // The same six library entries as above. The indexes below refer to that order.
    ASSERT_EQ(all.size(), 6u);
    const Entry& bare = all[5];  // a track with nothing but its URI and duration
    EXPECT_EQ(bare.uri, "spotify:track:t04");
    EXPECT_EQ(bare.kind, "track");
    EXPECT_EQ(bare.name, "<null>");
    EXPECT_EQ(bare.artist, "<null>");
    EXPECT_EQ(bare.album, "<null>");
    EXPECT_EQ(bare.art_url, "<null>");
    EXPECT_EQ(bare.duration_ms, 5000);
    EXPECT_EQ(all[3].album, "<null>");  // "Night Ferry" has no album
    EXPECT_EQ(all[2].album, "<null>");  // an artist has no album
    EXPECT_EQ(all[1].duration_ms, 0);   // nor an album a duration
    EXPECT_EQ(all[4].name, "<null>");   // an unnamed playlist

    char error[512] = {};
    // p02 is the unnamed playlist. Its name comes back as null, not "", and it holds one track.
    sp_playlist_tracks* tracks = sp_get_playlist_tracks(bridge_, "spotify:playlist:p02", error, sizeof error);
    ASSERT_NE(tracks, nullptr) << error;
    EXPECT_EQ(sp_playlist_tracks_name(tracks), nullptr);
    EXPECT_EQ(sp_playlist_tracks_count(tracks), 1);
    sp_playlist_tracks_free(tracks);
}

TEST_F(CatalogueResultsTest, UserPlaylistsAreThePlaylistsInTheLibrary) {
    use_catalogue();
    bridge_ = connected_bridge();
    char error[512] = {};
    // Only the playlists saved in the library are listed, in library order.
    sp_playlist_result* set = sp_get_user_playlists(bridge_, error, sizeof error);
    ASSERT_NE(set, nullptr) << error;
    ASSERT_EQ(sp_playlist_result_count(set), 2);  // "Someone Else's Mix" is not saved
    EXPECT_STREQ(sp_playlist_result_uri(set, 0), "spotify:playlist:p01");
    EXPECT_STREQ(sp_playlist_result_name(set, 0), "Morning Harbour");
    EXPECT_STREQ(sp_playlist_result_art_url(set, 0), "http://127.0.0.1:9/art/morning.jpg");
    EXPECT_EQ(sp_playlist_result_track_count(set, 0), 3);
    EXPECT_STREQ(sp_playlist_result_uri(set, 1), "spotify:playlist:p02");
    // A missing name or art address comes back as null.
    EXPECT_EQ(sp_playlist_result_name(set, 1), nullptr);
    EXPECT_EQ(sp_playlist_result_art_url(set, 1), nullptr);
    EXPECT_EQ(sp_playlist_result_track_count(set, 1), 1);
    sp_playlist_result_free(set);
}

// 120 liked tracks in pages of 50: offset 0 gives 50, 50 gives 50, 100 gives the remaining 20, and
// 150 gives none. The total stays 120 on every page.
TEST_F(CatalogueResultsTest, LikedSongsComeInPages) {
    use_catalogue(paging_catalogue());
    bridge_ = connected_bridge();
    struct Case {
        int32_t offset;
        int32_t count;
        const char* first;
    };
    for (const Case& c : {Case{0, 50, "spotify:track:liked1"}, Case{50, 50, "spotify:track:liked51"},
                          Case{100, 20, "spotify:track:liked101"}, Case{150, 0, nullptr}}) {
        SCOPED_TRACE(c.offset);
        char error[512] = {};
        sp_playlist_tracks* page = sp_get_liked_songs_page(bridge_, c.offset, 50, error, sizeof error);
        ASSERT_NE(page, nullptr) << error;
        EXPECT_EQ(sp_playlist_tracks_count(page), c.count);
        EXPECT_EQ(sp_playlist_tracks_total(page), 120);
        EXPECT_STREQ(sp_playlist_tracks_name(page), "Liked Songs");
        if (c.first != nullptr) {
            EXPECT_STREQ(sp_playlist_tracks_uri(page, 0), c.first);
            EXPECT_EQ(sp_playlist_tracks_duration_ms(page, 0), 2000);
        }
        sp_playlist_tracks_free(page);
    }
}

TEST_F(CatalogueResultsTest, PlaylistTracksListTheWholeCollection) {
    use_catalogue();
    bridge_ = connected_bridge();
    char error[512] = {};
    // A playlist's tracks in playlist order, with count and total both 3, since one call returns
    // them all.
    sp_playlist_tracks* set = sp_get_playlist_tracks(bridge_, "spotify:playlist:p01", error, sizeof error);
    ASSERT_NE(set, nullptr) << error;
    EXPECT_EQ(sp_playlist_tracks_count(set), 3);
    EXPECT_EQ(sp_playlist_tracks_total(set), 3);
    EXPECT_STREQ(sp_playlist_tracks_name(set), "Morning Harbour");
    EXPECT_STREQ(sp_playlist_tracks_uri(set, 1), "spotify:track:t03");
    EXPECT_STREQ(sp_playlist_tracks_track_name(set, 1), "Night Ferry");
    EXPECT_STREQ(sp_playlist_tracks_artist(set, 1), "Mara Quill");
    EXPECT_EQ(sp_playlist_tracks_art_url(set, 1), nullptr);
    EXPECT_EQ(sp_playlist_tracks_duration_ms(set, 1), 200000);
    EXPECT_EQ(sp_playlist_tracks_duration_ms(set, 2), 0);  // "Lantern" has no duration
    sp_playlist_tracks_free(set);

    // An album URI is accepted as well and gives the album's two tracks.
    set = sp_get_playlist_tracks(bridge_, "spotify:album:a01", error, sizeof error);
    ASSERT_NE(set, nullptr) << error;
    EXPECT_EQ(sp_playlist_tracks_count(set), 2);
    sp_playlist_tracks_free(set);

    // An unknown URI fails with a message naming it.
    EXPECT_EQ(sp_get_playlist_tracks(bridge_, "spotify:playlist:nope", error, sizeof error), nullptr);
    EXPECT_STREQ(error, "no playlist with the id spotify:playlist:nope");
}

TEST_F(CatalogueResultsTest, ListingsNeedAConnection) {
    use_catalogue();
    // A new bridge is not logged in. The control below sets the connection state it reports.
    bridge_ = new_bridge();
    struct Case {
        int32_t state;
        const char* message;
    };
    // Each listing and playback call refuses while there is no connection. The message is checked
    // after search and after playback, and both times it names the state.
    for (const Case& c : {Case{SP_CONNECTION_NONE, "not logged in"},
                          Case{SP_CONNECTION_LOST, "the connection to the service is lost"}}) {
        dusklet_control_set_connection_state(c.state);
        EXPECT_EQ(sp_connection_state(bridge_), c.state);
        char error[512] = {};
        EXPECT_EQ(sp_search(bridge_, "harbour", "track", 20, 0, error, sizeof error), nullptr);
        EXPECT_STREQ(error, c.message);
        EXPECT_EQ(sp_search_library(bridge_, "", 50, error, sizeof error), nullptr);
        EXPECT_EQ(sp_get_user_playlists(bridge_, error, sizeof error), nullptr);
        EXPECT_EQ(sp_get_liked_songs_page(bridge_, 0, 50, error, sizeof error), nullptr);
        EXPECT_EQ(sp_get_playlist_tracks(bridge_, "spotify:playlist:p01", error, sizeof error), nullptr);
        EXPECT_EQ(sp_play_track(bridge_, "spotify:track:t01", error, sizeof error), -1);
        EXPECT_STREQ(error, c.message);
    }
}

TEST_F(CatalogueResultsTest, TheEnvironmentNamesTheCatalogueFile) {
    // The environment variable names the catalogue file the next bridge reads.
    setenv("KELVANE_DUSKLET_CATALOGUE", fixture_catalogue_path().c_str(), 1);
    // Forgets the catalogue set before, so the file is read.
    dusklet_control_reset();  // forgets the catalogue: the next bridge reads the file
    bridge_ = connected_bridge();
    EXPECT_EQ(uris(drain(search("night", "track"))), std::vector<std::string>{"spotify:track:t03"});

    setenv("KELVANE_DUSKLET_CATALOGUE", "/nonexistent/catalogue.json", 1);
    dusklet_control_reset();
    // The fixture's list is emptied because the reset already destroyed the bridge it held.
    bridges_.clear();  // the reset destroyed it
    char error[512] = {};
    // Without a readable file no bridge can be created, and the error names the path.
    EXPECT_EQ(sp_bridge_create(error, sizeof error), nullptr);
    EXPECT_STREQ(error, "cannot read the catalogue file /nonexistent/catalogue.json");
    // The variable is removed so later tests use the catalogue they set themselves.
    unsetenv("KELVANE_DUSKLET_CATALOGUE");
}

TEST_F(CatalogueResultsTest, MalformedCataloguesAreRefusedWithThePlace) {
    use_catalogue();
    struct Case {
        const char* json;
        const char* message;
    };
    // Each message names the place of the error: "text" for the whole document, a list name, a
    // list entry by index, or a playlist's URI for its track references.
    const Case cases[] = {
        {"{\"tracks\": [", "catalogue: text: not valid JSON"},
        {"[]", "catalogue: text: not a JSON object"},
        {R"({"tracks": {}})", "catalogue: tracks: not a list"},
        {R"({"tracks": [{"name": "x"}]})", "catalogue: tracks[0]: \"uri\" is missing or not a string"},
        {R"({"tracks": [{"uri": "a", "duration_ms": -5}]})", "catalogue: tracks[0]: \"duration_ms\" is out of range"},
        {R"({"tracks": [{"uri": "a", "duration_ms": 1.5}]})",
         "catalogue: tracks[0]: \"duration_ms\" is not a whole number"},
        {R"({"tracks": [{"uri": "a", "name": 7}]})", "catalogue: tracks[0]: \"name\" is not a string"},
        {R"({"artists": [{"uri": "a", "owner": "x"}]})", "catalogue: artists[0]: unknown key \"owner\""},
        {R"({"tracks": [{"uri": "a"}, {"uri": "a"}]})", "catalogue: tracks[1]: URI \"a\" appears twice"},
        {R"({"playlists": [{"uri": "p", "tracks": ["t"]}]})", "catalogue: p: \"t\" is not a track of the catalogue"},
        {R"({"artists": [{"uri": "r"}], "liked": ["r"]})", "catalogue: liked: \"r\" is not a track of the catalogue"},
        {R"({"library": ["x"]})", "catalogue: library: \"x\" is not an entry of the catalogue"},
        {R"({"podcasts": []})", "catalogue: text: unknown key \"podcasts\""},
    };
    for (const Case& c : cases) {
        char error[512] = {};
        // Every malformed catalogue is refused with -1 and its message.
        EXPECT_EQ(dusklet_control_set_catalogue(c.json, error, sizeof error), -1) << c.json;
        EXPECT_STREQ(error, c.message) << c.json;
    }
    // The catalogue in use stays.
    bridge_ = connected_bridge();
    EXPECT_EQ(drain(search("harbour", "playlist")).size(), 1u);
}

}  // namespace
}  // namespace dusklet_test
