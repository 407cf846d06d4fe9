// The state saved per pane and handed back by the host: its exact text, the
// round trip, and what a restore takes from texts the plug-in did not write.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devhost/services/audio_streams.h"
#include "rivulo/plugin/saved_state.h"
#include "tests/rivulo/plugin/plugin_fixture.h"
#include "tests/support/param_name.h"

namespace rivulo_plugin_test {
namespace {

using namespace kelvane::plugin::rivulo;

// Builds a queue item whose subtitle is always "sub" and whose artwork URL is always set. The
// expected saved texts below carry no artwork field, and a restored item's artwork_url comes back
// empty, so the artwork is never part of the saved state.
QueueItem item(ProviderKind kind, const std::string& uri, const std::string& title, int32_t duration_ms = 0,
               bool live = false) {
    QueueItem q;
    q.kind = kind;
    q.uri = uri;
    q.title = title;
    q.subtitle = "sub";
    q.artwork_url = "https://img.example/not-saved.jpg";
    q.duration_ms = duration_ms;
    q.is_live = live;
    return q;
}

// Reduces items to their URIs so that queue order can be compared as plain strings.
std::vector<std::string> uris(const std::vector<QueueItem>& items) {
    std::vector<std::string> out;
    for (const QueueItem& i : items) out.push_back(i.uri);
    return out;
}

// Panes are reached as the host reaches them: save and load go through the host's call table with
// a pane id. queue() is the one play queue on the plugin object, which every pane in a test reads
// and restores into.
class SavedStateTest : public RivuloPluginTest {
protected:
    PlayQueue& queue() { return object()->play_queue; }
    // Gives nullopt when the id names no pane (see NoPaneNoSessionNoText).
    std::optional<std::string> save(const PanelEntry& e) { return host().calls().save_state(plugin(), e.pane_id); }
    // ASSERT inside a void helper only leaves the helper, so the calling test goes on after a
    // failed load.
    void load(const PanelEntry& e, const std::string& text) {
        ASSERT_TRUE(host().calls().load_state(plugin(), e.pane_id, text));
    }
};

const char* const kTrickyTitle = "Say \"hi\" \\ [live] ]\x01\n";

TEST_F(SavedStateTest, TheTextIsExactAndComesBackWhole) {
    start();
    PanelEntry& a = open_panel();
    a.panel->playback().set_volume(0.5f);
    a.session->set_quality_policy(QualityPolicy::p720);
    a.search_model->set_provider(ProviderKind::soundcloud);
    queue().append(item(ProviderKind::soundcloud, "https://tracks.example/1", kTrickyTitle, 61000));
    queue().append(item(ProviderKind::twitch, "https://live.example/x", "[", 0, true));
    // Advancing makes the first appended item current, so the saved queue array starts with the
    // current item and continues with the upcoming ones.
    ASSERT_TRUE(queue().advance());
    // Repeat mode 1 is saved as "repeat_mode":1 and read back as RepeatMode::all.
    queue().set_repeat_mode(1);
    const std::optional<std::string> text = save(a);
    ASSERT_TRUE(text.has_value());
    // Key order and number formatting are fixed: volume 0.5 prints as 0.5, url is empty because no
    // link was opened, and providers are written as numbers (SoundCloud 2, Twitch 1).
    EXPECT_EQ(*text,
              R"({"url":"","volume":0.5,"quality":"720p","search_provider":"SoundCloud","repeat_mode":1,)"
              R"("shuffle":false,"queue":[{"provider":2,"uri":"https://tracks.example/1",)"
              R"("title":"Say \"hi\" \\ [live] ]\u0001\u000a","subtitle":"sub","duration_ms":61000,"is_live":false},)"
              R"({"provider":1,"uri":"https://live.example/x","title":"[","subtitle":"sub","duration_ms":0,)"
              R"("is_live":true}]})");

    // A fresh queue and a new pane take it all back, the first item current.
    queue() = PlayQueue();
    PanelEntry& b = open_panel();
    load(b, *text);
    // The panel's volume, which its slider shows and sets.
    EXPECT_FLOAT_EQ(b.panel->current_volume(), 0.5f);
    EXPECT_EQ(b.session->quality_policy(), QualityPolicy::p720);
    EXPECT_EQ(b.search_model->provider, ProviderKind::soundcloud);
    EXPECT_EQ(queue().repeat_mode(), RepeatMode::all);
    ASSERT_NE(queue().current(), nullptr);
    EXPECT_EQ(queue().current()->title, kTrickyTitle);
    EXPECT_EQ(queue().current()->kind, ProviderKind::soundcloud);
    EXPECT_EQ(queue().current()->duration_ms, 61000);
    // The artwork was not saved, so the restored item has none.
    EXPECT_EQ(queue().current()->artwork_url, "");
    ASSERT_EQ(queue().upcoming().size(), 1u);
    EXPECT_EQ(queue().upcoming()[0].title, "[");
    EXPECT_TRUE(queue().upcoming()[0].is_live);
    // Saving the restored pane reproduces the first text byte for byte, which makes the round trip
    // exact.
    EXPECT_EQ(save(b), text);
}

TEST_F(SavedStateTest, AnEmptyQueueSavesAnEmptyArrayAndTheAddressPlaysAgain) {
    ytdlp_plays_test_media();
    start();
    PanelEntry& a = open_panel();
    a.session->open_url("https://media.test/tone.m4a");
    const std::string text = save(a).value_or("");
    // The defaults of a pane that was never changed: volume 1 is written with no decimals, quality
    // "auto", provider "YouTube", repeat 0, shuffle off, and the empty queue as [].
    EXPECT_EQ(text, R"({"url":"https://media.test/tone.m4a","volume":1,"quality":"auto","search_provider":"YouTube",)"
                    R"("repeat_mode":0,"shuffle":false,"queue":[]})");
    PanelEntry& b = open_panel();
    load(b, text);
    EXPECT_EQ(b.session->url(), "https://media.test/tone.m4a");
    EXPECT_FALSE(queue().has_current());
    // The restored url is opened again, not just stored: frames are stepped until the session
    // reports playing.
    EXPECT_TRUE(frames_until([&] { return b.session->state() == PlaybackState::playing; }));
}

// The panel shows the volume a pane comes back with: with the host's media
// volume, which the slider sets, it is applied there, not hidden in the stream.
TEST_F(SavedStateTest, ARestoredVolumeIsThePanelsAndTheHostsMediaVolume) {
    start();
    PanelEntry& a = open_panel();
    // A text with only a volume field applies that volume and nothing else.
    load(a, R"({"volume":0.5})");
    EXPECT_FLOAT_EQ(a.panel->current_volume(), 0.5f);
    EXPECT_FLOAT_EQ(host().service<kelvane::devhost::AudioStreams>().media_volume(), 0.5f);
    // If the session also scaled the stream, the sound would be 0.5 × 0.5 = 0.25 of full volume.
    EXPECT_FLOAT_EQ(a.session->volume(), 1.0f) << "the master already scales the stream";
    a.panel->playback().toggle_mute();
    // Muting after the restore still saves 0.5, the level that unmuting returns to.
    EXPECT_NE(save(a).value_or("").find(R"("volume":0.5,)"), std::string::npos) << "muted keeps what it comes back to";
}

// A link opened on its own plays again; the saved items wait behind it, so
// the queue names no other item as playing.
TEST_F(SavedStateTest, ALinkAndAQueueOfAnotherItemLeaveTheItemsUpcoming) {
    start();
    PanelEntry& a = open_panel();
    load(a, R"({"url":"https://link.example/a","queue":[{"provider":1,"uri":"https://other.example/b",)"
            R"("title":"Second"}]})");
    // The link is not one of the queue's items, so no item becomes current and the saved item
    // stays upcoming.
    EXPECT_EQ(queue().current(), nullptr);
    EXPECT_EQ(uris(queue().upcoming()), std::vector<std::string>{"https://other.example/b"});

    // The queue's own item, saved as the pane's address, is current again.
    queue() = PlayQueue();
    PanelEntry& b = open_panel();
    load(b, R"({"url":"https://other.example/b","queue":[{"provider":1,"uri":"https://other.example/b",)"
            R"("title":"Second"}]})");
    ASSERT_NE(queue().current(), nullptr);
    EXPECT_EQ(queue().current()->title, "Second");
}

TEST_F(SavedStateTest, NoPaneNoSessionNoText) {
    start();
    open_panel();
    // Pane 999 was never opened. Saving yields no text, and loading reports success yet changes
    // nothing, so repeat stays off.
    EXPECT_EQ(host().calls().save_state(plugin(), 999), std::nullopt);
    ASSERT_TRUE(host().calls().load_state(plugin(), 999, R"({"repeat_mode":2})"));
    EXPECT_EQ(queue().repeat_mode(), RepeatMode::off);
}

TEST_F(SavedStateTest, AStateWithoutQueueStillAppliesEveryOtherField) {
    start();
    PanelEntry& a = open_panel();
    load(a, R"({"url":"","volume":0.25,"quality":"audio","search_provider":"Twitch","repeat_mode":2,"shuffle":true})");
    EXPECT_FLOAT_EQ(a.panel->current_volume(), 0.25f);
    EXPECT_EQ(a.session->quality_policy(), QualityPolicy::audio);
    EXPECT_EQ(a.search_model->provider, ProviderKind::twitch);
    // Repeat mode 2 in the text reads back as RepeatMode::one.
    EXPECT_EQ(queue().repeat_mode(), RepeatMode::one);
    EXPECT_TRUE(queue().shuffle());
    // Without a queue field the queue stays empty and no item becomes current.
    EXPECT_FALSE(queue().has_current());
}

TEST_F(SavedStateTest, OutOfRangeRepeatModeWrongCaseProviderAndNonStringQualityChangeNothing) {
    set_config(R"({"default_quality":"1080p"})");
    start();
    PanelEntry& a = open_panel();
    queue().set_repeat_mode(1);
    // Three fields the reader must refuse: a quality that is not a string, a provider name whose
    // case differs from the saved form "YouTube", and a repeat mode outside 0–2. The repeat mode
    // of 1 set just before survives the load.
    load(a, R"({"quality":true,"search_provider":"youtube","repeat_mode":5})");
    EXPECT_EQ(queue().repeat_mode(), RepeatMode::all);
    EXPECT_EQ(a.search_model->provider, ProviderKind::youtube);  // unchanged (its default)
    a.search_model->set_provider(ProviderKind::spotify);
    load(a, R"({"search_provider":"spotify"})");
    EXPECT_EQ(a.search_model->provider, ProviderKind::spotify);
    EXPECT_EQ(a.session->quality_policy(), QualityPolicy::automatic);  // replaces the configured 1080p
    // The text had no volume, so the pane keeps its default of 1.
    EXPECT_FLOAT_EQ(a.panel->current_volume(), 1.0f);
}

TEST_F(SavedStateTest, TwoPanesRestoreTheSharedQueueOnceInItsOrder) {
    start();
    PanelEntry& a = open_panel();
    queue().append(item(ProviderKind::youtube, "A", "A"));
    queue().append(item(ProviderKind::youtube, "B", "B"));
    queue().append(item(ProviderKind::youtube, "C", "C"));
    ASSERT_TRUE(queue().advance());
    // Shuffle is turned on after the three items are in. With A current, B and C are the upcoming
    // items that get shuffled.
    queue().set_shuffle(true);
    const std::string text = save(a).value_or("");
    // Captured after the save, in the order upcoming had when the text was written. The restore
    // must take this as the order that turning shuffle off returns to.
    const std::vector<std::string> saved_upcoming = uris(queue().upcoming());

    queue() = PlayQueue();
    PanelEntry& b = open_panel();
    PanelEntry& c = open_panel();
    load(b, text);
    // Shuffle went on after the items were in: the saved order is what
    // turning it off brings back.
    EXPECT_EQ(uris(queue().saved_order()), saved_upcoming);
    const std::vector<std::string> restored_upcoming = uris(queue().upcoming());
    // The second pane restores into a queue that already holds the items. It must neither append
    // them again nor reshuffle them.
    load(c, text);
    ASSERT_NE(queue().current(), nullptr);
    EXPECT_EQ(queue().current()->uri, "A");
    EXPECT_EQ(uris(queue().upcoming()), restored_upcoming);  // neither repeated nor shuffled again
    EXPECT_EQ(uris(queue().saved_order()), saved_upcoming);
    EXPECT_TRUE(queue().shuffle());
    // A restore adds no history, even though A was advanced past once before saving.
    EXPECT_TRUE(queue().history().empty());
    queue().set_shuffle(false);
    EXPECT_EQ(uris(queue().upcoming()), saved_upcoming);
}

TEST_F(SavedStateTest, VolumeIsPrintedTheSameUnderACommaLocale) {
    start();
    PanelEntry& a = open_panel();
    // This is the float nearest one third. With six significant digits it prints as 0.333333.
    a.panel->playback().set_volume(0.333333343f);
    // The locale name is copied into a string because the pointer setlocale returns may be
    // overwritten by the next setlocale call.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    const std::string text = save(a).value_or("");
    PanelEntry& b = open_panel();
    load(b, text);
    // The load also runs under the comma locale, so both writing and reading are tested there. The
    // old locale is put back before the checks.
    std::setlocale(LC_ALL, old.c_str());
    // Under de_DE the decimal separator is a comma, but the saved text must still carry a dot.
    EXPECT_NE(text.find(R"("volume":0.333333,)"), std::string::npos) << text;
    EXPECT_FLOAT_EQ(b.panel->current_volume(), 0.333333f);
}

struct VolumeReadCase {
    const char* what;
    const char* text;
    float volume;
};

class SavedVolumeReadTest : public ::testing::TestWithParam<VolumeReadCase> {};

// Reads the text directly, with no host or pane. The what string becomes the test name through
// param_name.
TEST_P(SavedVolumeReadTest, IsANumberFromZeroToOne) {
    const VolumeReadCase& c = GetParam();
    EXPECT_FLOAT_EQ(read_saved_pane(c.text).volume, c.volume) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Texts, SavedVolumeReadTest,
                         ::testing::Values(VolumeReadCase{"in range", R"({"volume":0.25})", 0.25f},
                                           VolumeReadCase{"missing", R"({"url":""})", 1.0f},
                                           VolumeReadCase{"nan", R"({"volume":nan})", 1.0f},
                                           VolumeReadCase{"negative nan", R"({"volume":-nan})", 1.0f},
                                           VolumeReadCase{"infinity", R"({"volume":inf})", 1.0f},
                                           VolumeReadCase{"negative infinity", R"({"volume":-inf})", 0.0f},
                                           VolumeReadCase{"above one", R"({"volume":5})", 1.0f},
                                           VolumeReadCase{"below zero", R"({"volume":-0.5})", 0.0f}),
                         [](const ::testing::TestParamInfo<VolumeReadCase>& param) {
                             return kelvane::test_support::param_name(param.param.what);
                         });

TEST_F(SavedStateTest, ASavedVolumeThatIsNoNumberRestoresTheDefault) {
    start();
    PanelEntry& a = open_panel();
    a.panel->playback().set_volume(0.5f);
    // A volume that is no number puts back the default 1, rather than keeping the 0.5 the pane had
    // before.
    load(a, R"({"url":"","volume":nan})");
    EXPECT_FLOAT_EQ(a.panel->current_volume(), 1.0f);
}

struct QueueReadCase {
    const char* what;
    const char* text;
    std::vector<std::string> uris;
};

class SavedQueueReadTest : public ::testing::TestWithParam<QueueReadCase> {};

// read_saved_queue is given the whole state text and returns only the queue's items.
TEST_P(SavedQueueReadTest, Items) {
    const QueueReadCase& c = GetParam();
    EXPECT_EQ(uris(read_saved_queue(c.text)), c.uris) << c.what;
}

// Brackets inside strings must not end the array, and elements that are not objects are dropped. A
// text that fails to parse as JSON as a whole still gives up its queue array, unless that array is
// cut off before its end. A top level that is not an object gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Texts, SavedQueueReadTest,
    ::testing::Values(
        QueueReadCase{
            "brackets inside a title", R"({"queue":[{"uri":"a","title":"x]"},{"uri":"b","title":"[["}]})", {"a", "b"}},
        QueueReadCase{"elements that are not objects", R"({"queue":[1,"x",null,[],{"uri":"a"},true]})", {"a"}},
        QueueReadCase{"no queue", R"({"url":"x"})", {}},
        QueueReadCase{"queue of another type", R"({"queue":{"uri":"a"}})", {}},
        QueueReadCase{"a text that is not JSON falls back to the slice", R"({"queue":[{"uri":"a"}]} trailing)", {"a"}},
        QueueReadCase{"the slice without its end", R"({"queue":[{"uri":"a"})", {}},
        QueueReadCase{"not an object", R"([{"uri":"a"}])", {}}),
    [](const ::testing::TestParamInfo<QueueReadCase>& param) {
        return kelvane::test_support::param_name(param.param.what);
    });

// Each field of the wrong type or out of range falls back on its own, and the item is still kept.
// Provider "2" (a string) and provider 9 both become youtube. 1.5 and 99999999999, which does not
// fit in int32, both give duration 0, while -7 is kept. The third item has no uri and is still
// counted.
TEST(SavedQueueFieldsTest, FieldsOfAnotherTypeKeepTheirDefaults) {
    const std::vector<QueueItem> items = read_saved_queue(
        R"({"queue":[{"provider":"2","uri":5,"title":"T","subtitle":["s"],"duration_ms":1.5,"is_live":"yes"},)"
        R"({"provider":9,"uri":"u","duration_ms":99999999999,"is_live":true},{"provider":3,"duration_ms":-7}]})");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].kind, ProviderKind::youtube);
    EXPECT_EQ(items[0].uri, "");
    EXPECT_EQ(items[0].title, "T");
    EXPECT_EQ(items[0].subtitle, "");
    EXPECT_EQ(items[0].duration_ms, 0);
    EXPECT_FALSE(items[0].is_live);
    EXPECT_EQ(items[1].kind, ProviderKind::youtube);
    EXPECT_EQ(items[1].duration_ms, 0);
    EXPECT_TRUE(items[1].is_live);
    EXPECT_EQ(items[2].kind, ProviderKind::spotify);
    EXPECT_EQ(items[2].duration_ms, -7);
}

TEST(SavedQueueWriteTest, ItemsAreSeparatedBySingleCommas) {
    std::string out = "[";
    bool first = true;
    // The first call writes no comma and clears first. Each later call puts exactly one comma
    // before its item. The caller writes the brackets.
    write_queue_item_json(first, out, item(ProviderKind::spotify, "spotify:track:1", "T"));
    EXPECT_FALSE(first);
    // A duration of -1 is written as it stands. Provider numbers here are spotify 3 and youtube 0.
    write_queue_item_json(first, out, item(ProviderKind::youtube, "y", "U", -1));
    out += "]";
    EXPECT_EQ(out, R"([{"provider":3,"uri":"spotify:track:1","title":"T","subtitle":"sub","duration_ms":0,)"
                   R"("is_live":false},{"provider":0,"uri":"y","title":"U","subtitle":"sub","duration_ms":-1,)"
                   R"("is_live":false}])");
}

// What a restore reads by text search need not be UTF-8 (a cut text, stray
// bytes): the state written from it is JSON all the same, with U+FFFD for
// each ill-formed part.
TEST(SavedPaneTextTest, StateReadFromIllFormedTextWritesJson) {
    // The input is no JSON object, only a fragment, yet the url is still found in it. The lone
    // byte 0xFF is kept as it is in the pane.
    const SavedPane pane = read_saved_pane("\"url\":\"\xff");
    EXPECT_EQ(pane.url, "\xff");
    // With no callback and exceptions off, a failed parse returns a discarded value instead of
    // throwing, so is_object fails on output that is not JSON.
    const nlohmann::json written = nlohmann::json::parse(write_saved_pane(pane), nullptr, false);
    ASSERT_TRUE(written.is_object());
    EXPECT_EQ(written["url"], "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace rivulo_plugin_test
