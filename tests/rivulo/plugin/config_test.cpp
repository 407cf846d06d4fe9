// The configuration texts the plug-in reads and writes: the panels' writes,
// the legacy scrub and the clipboard clean-up.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "rivulo/model/playback_records.h"
#include "rivulo/plugin/clipboard_text.h"
#include "rivulo/plugin/legacy_secrets.h"
#include "rivulo/plugin/plugin_settings.h"
#include "tests/rivulo/plugin/plugin_fixture.h"

namespace rivulo_plugin_test {
namespace {

using namespace kelvane::plugin::rivulo;

const CredentialKey kAll[] = {CredentialKey::youtube_api_key, CredentialKey::twitch_client_id,
                              CredentialKey::twitch_app_access_token, CredentialKey::soundcloud_client_id};

// Occurrences of the quoted key in a text.
int occurrences(const std::string& text, const std::string& key) {
    int n = 0;
    const std::string quoted = "\"" + key + "\"";
    for (size_t at = text.find(quoted); at != std::string::npos; at = text.find(quoted, at + 1)) ++n;
    return n;
}

// The section mixes settings the panels carry with a path and a service key that no panel write
// may copy. The expected texts show a fixed order for the carried keys, with the written key or
// keys placed last.
TEST(ConfigWriteTest, PanelWritesCarryEachKnownKeyOnceWithTheNewValueInPlace) {
    const char* section = R"({"browse_provider":"Twitch","browser_cookie_source":"firefox","default_quality":"720p",)"
                          R"("enable_search":false,"master_volume":0.5,"sidebar_open":true,"use_browser_cookies":true,)"
                          R"("yt_dlp_path":"/opt/yt-dlp","youtube_api_key":"AIza"})";
    // The volume write replaces the stored 0.5 with 0.25 and drops yt_dlp_path and
    // youtube_api_key. The other stored settings are kept in the order the expected text lists
    // them.
    EXPECT_EQ(master_volume_config(section, 0.25f),
              R"({"default_quality":"720p","use_browser_cookies":true,"browser_cookie_source":"firefox",)"
              R"("enable_search":false,"sidebar_open":true,"browse_provider":"Twitch","master_volume":0.25})");
    // The sidebar write sets both sidebar_open and browse_provider, so both appear at the end with
    // the new values.
    EXPECT_EQ(sidebar_state_config(section, false, "Spotify"),
              R"({"default_quality":"720p","use_browser_cookies":true,"browser_cookie_source":"firefox",)"
              R"("enable_search":false,"master_volume":0.5,"sidebar_open":false,"browse_provider":"Spotify"})");
    // No provider given: the carried one stays.
    EXPECT_EQ(sidebar_state_config(section, true, ""),
              R"({"default_quality":"720p","use_browser_cookies":true,"browser_cookie_source":"firefox",)"
              R"("enable_search":false,"master_volume":0.5,"browse_provider":"Twitch","sidebar_open":true})");
    // Checks both writers in one loop: each panel key may appear at most once, and the path and
    // the service key must never be carried over.
    for (const std::string& text : {master_volume_config(section, 1.0f), sidebar_state_config(section, true, "X")}) {
        for (const char* key : {"master_volume", "sidebar_open", "browse_provider", "default_quality"}) {
            EXPECT_LE(occurrences(text, key), 1) << key << " in " << text;
        }
        EXPECT_EQ(occurrences(text, "yt_dlp_path"), 0);
        EXPECT_EQ(occurrences(text, "youtube_api_key"), 0);
    }
}

// With no section at all, only the new value is written.
TEST(ConfigWriteTest, DefaultsAreNotCarriedAndNoSectionCarriesNothing) {
    EXPECT_EQ(master_volume_config(nullptr, 0.0f), R"({"master_volume":0})");
    // A stored volume of -1 is not carried; the expected text holds just the new volume and
    // nothing else from this section.
    EXPECT_EQ(master_volume_config(R"({"master_volume":-1,"sidebar_open":false})", 1.0f), R"({"master_volume":1})");
    // A section without the key reads as open, the default, which is carried like a stored value.
    EXPECT_EQ(master_volume_config("{}", 0.5f), R"({"sidebar_open":true,"master_volume":0.5})");
    // A null provider writes no browse_provider, and the empty section carries nothing else, so
    // only sidebar_open is written.
    EXPECT_EQ(sidebar_state_config("{}", false, nullptr), R"({"sidebar_open":false})");
}

TEST(ConfigWriteTest, NumbersAreWrittenAndReadTheSameUnderACommaLocale) {
    // The name is copied into a std::string because the next setlocale call may overwrite the text
    // the returned pointer points to.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    // If setlocale fails, the locale is left unchanged, so skipping here needs no restore.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // With a decimal comma in force, 0.333333343f must still be written with a dot. The expected
    // text shows six digits after the point. The stored 0.75 must also read back as 0.75, not be
    // cut at the point.
    const std::string text = master_volume_config(R"({"master_volume":0.75,"sidebar_open":false})", 0.333333343f);
    const RivuloSettings read = read_settings(R"({"master_volume":0.75})");
    // The locale is restored before any expectation runs, so the rest of the test binary never
    // runs under the comma locale.
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(text, R"({"master_volume":0.333333})");
    EXPECT_FLOAT_EQ(read.master_volume, 0.75f);
}

// A value rivulo cannot use: exactly one line naming the key, the value, the
// fallback and where to mend it, and the fallback in force.
struct MistakeCase {
    // The row's name, shown by SCOPED_TRACE when the row fails.
    const char* name;
    const char* section;
    // The one reported line, without the kWhereToFix tail, which the test appends.
    const char* line;
    // Returns true when the parsed settings show the fallback the line promises. The service-key
    // rows always return true because no setting holds those keys.
    bool (*in_force)(const RivuloSettings& s);
};

// One row per kind of bad value. Each row must yield exactly one reported line and leave its
// fallback in force.
const MistakeCase kMistakes[] = {
    {"volume_text", R"({"master_volume":"loud"})",
     R"(Configuration key "master_volume": "loud" is not a number from 0 to 1; the host's volume is left as it is)",
     [](const RivuloSettings& s) { return !is_master_volume(s.master_volume); }},
    {"volume_above", R"({"master_volume":1.5})",
     R"(Configuration key "master_volume": 1.5 is not a number from 0 to 1; the host's volume is left as it is)",
     [](const RivuloSettings& s) { return !is_master_volume(s.master_volume); }},
    {"quality_unknown", R"({"default_quality":"ultra"})",
     R"(Configuration key "default_quality": "ultra" is not one of "auto", "best", "1080p", "720p", "audio"; )"
     R"(using "auto")",
     [](const RivuloSettings& s) { return parse_quality_policy(s.default_quality) == QualityPolicy::automatic; }},
    {"quality_number", R"({"default_quality":720})",
     R"(Configuration key "default_quality": 720 is not a text in double quotes; using "auto")",
     [](const RivuloSettings& s) { return s.default_quality.empty(); }},
    {"search_text", R"({"enable_search":"no"})",
     R"(Configuration key "enable_search": "no" is not true or false; using true)",
     [](const RivuloSettings& s) { return s.enable_search; }},
    {"cookies_number", R"({"use_browser_cookies":1})",
     R"(Configuration key "use_browser_cookies": 1 is not true or false; using false)",
     [](const RivuloSettings& s) { return !s.use_browser_cookies; }},
    {"cookie_source_bool", R"({"browser_cookie_source":true})",
     R"(Configuration key "browser_cookie_source": true is not a text in double quotes; no browser's cookies are )"
     R"(passed to yt-dlp)",
     [](const RivuloSettings& s) { return s.browser_cookie_source.empty(); }},
    {"sidebar_null", R"({"sidebar_open":null})",
     R"(Configuration key "sidebar_open": null is not true or false; using true)",
     [](const RivuloSettings& s) { return s.sidebar_open; }},
    {"provider_list", R"({"browse_provider":["Twitch"]})",
     R"(Configuration key "browse_provider": ["Twitch"] is not a text in double quotes; using "Spotify")",
     [](const RivuloSettings& s) { return s.browse_provider.empty(); }},
    {"provider_unknown", R"({"browse_provider":"foo"})",
     R"(Configuration key "browse_provider": "foo" is not one of "Spotify", "YouTube", "SoundCloud", "Twitch"; )"
     R"(using "Spotify")",
     [](const RivuloSettings& s) { return s.browse_provider == "foo"; }},
    {"cookie_browser_unknown", R"({"use_browser_cookies":true,"browser_cookie_source":"netscape:work"})",
     R"(Configuration key "browser_cookie_source": "netscape:work" is not one of the browsers rivulo knows yt-dlp )"
     R"(to take cookies from (rivulo's own list: brave, chrome, chromium, edge, firefox, opera, safari, vivaldi, )"
     R"(whale; the yt-dlp installed may know more or fewer); it is passed to yt-dlp as )"
     R"(written, and a link yt-dlp refuses for it says so)",
     [](const RivuloSettings& s) { return s.browser_cookie_source == "netscape:work"; }},
    {"cookie_browser_unknown_unused", R"({"browser_cookie_source":"lynx"})",
     R"(Configuration key "browser_cookie_source": "lynx" is not one of the browsers rivulo knows yt-dlp to take )"
     R"(cookies from (rivulo's own list: brave, chrome, chromium, edge, firefox, opera, safari, vivaldi, whale; )"
     R"(the yt-dlp installed may know more or fewer); it is not used while )"
     R"("use_browser_cookies" is false)",
     [](const RivuloSettings& s) { return !s.use_browser_cookies; }},
    // A service key kept here by older versions that is no usable text: the
    // value is never shown (it may be a secret).
    {"service_key_number", R"({"soundcloud_client_id":5})",
     R"(Configuration key "soundcloud_client_id" holds a number, not a text in double quotes; it is ignored. )"
     R"(Store the SoundCloud client id with rivulo.set_soundcloud_client_id and remove the key)",
     [](const RivuloSettings&) { return true; }},
    {"service_key_empty", R"({"twitch_client_id":""})",
     R"(Configuration key "twitch_client_id" is empty; it is ignored. Store the Twitch client id with )"
     R"(rivulo.set_twitch_client_id and remove the key)",
     [](const RivuloSettings&) { return true; }},
    {"unknown_key", R"({"default_qualty":"720p"})",
     R"(Configuration key "default_qualty" is not a rivulo setting; it is ignored)",
     [](const RivuloSettings& s) { return s.default_quality.empty(); }},
};

// Appended to every row's line. Each report therefore ends with where to fix the value.
const std::string kWhereToFix = R"(. Fix it in the "rivulo" section of config.json)";

// The first loop holds each bad section to exactly one report. The second part feeds sections that
// are all acceptable, including a numeric yt_dlp_path and a cookie source with a keyring and
// profile, and expects no report at all.
TEST(ConfigMistakeTest, EachIsToldOnceAndFallsBack) {
    for (const MistakeCase& c : kMistakes) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        // Every report is collected through the callback, so extra or missing lines show up in the
        // vector comparison.
        const RivuloSettings s = read_settings(c.section, [&lines](const std::string& line) { lines.push_back(line); });
        EXPECT_EQ(lines, std::vector<std::string>{c.line + kWhereToFix});
        EXPECT_TRUE(c.in_force(s));
    }
    std::vector<std::string> lines;
    const auto report = [&lines](const std::string& line) { lines.push_back(line); };
    (void)read_settings(R"({"default_quality":"720p","master_volume":0,"enable_search":false,"sidebar_open":false,)"
                        R"("browse_provider":"Twitch","yt_dlp_path":7,"use_browser_cookies":true,)"
                        R"("browser_cookie_source":"Firefox+gnomekeyring:Profile 1","youtube_api_key":"k"})",
                        report);  // the values are checked elsewhere
    (void)read_settings(R"({"default_quality":"","master_volume":1})", report);
    // gtest builds the streamed message only when the expectation fails, and then lines is
    // non-empty, so front() is valid there.
    EXPECT_TRUE(lines.empty()) << lines.front();
}

// The scrub re-serializes a top-level object: keys come back sorted, z after a, and the escaped
// character comes back as raw UTF-8 bytes. Anything other than one whole object, such as an array,
// non-JSON text or two objects in a row, is returned unchanged. Null and empty input both give an
// empty string.
TEST(ConfigScrubTest, OnlyATopLevelObjectLosesTheKeys) {
    EXPECT_EQ(scrub_config_secrets(R"({"youtube_api_key":"k","default_quality":"best"})", kAll),
              R"({"default_quality":"best"})");
    EXPECT_EQ(scrub_config_secrets(R"({"z":1,"a":"\u00e9","twitch_client_id":"c"})", kAll),
              "{\"a\":\"\xc3\xa9\",\"z\":1}");
    EXPECT_EQ(scrub_config_secrets("[1,2]", kAll), "[1,2]");
    EXPECT_EQ(scrub_config_secrets("not json", kAll), "not json");
    EXPECT_EQ(scrub_config_secrets(R"({"a":1} {"b":2})", kAll), R"({"a":1} {"b":2})");
    EXPECT_EQ(scrub_config_secrets(nullptr, kAll), "");
    EXPECT_EQ(scrub_config_secrets("", kAll), "");
}

// Only the outermost pair is removed, and only when the first and last characters are the same
// quote. A lone quote, mixed quotes or inner spaces are kept as given.
TEST(ClipboardTextTest, OnePairOfMatchingQuotesIsStripped) {
    EXPECT_EQ(strip_matching_quotes("'abc'"), "abc");
    EXPECT_EQ(strip_matching_quotes("\"abc\""), "abc");
    EXPECT_EQ(strip_matching_quotes("\"'abc'\""), "'abc'");
    EXPECT_EQ(strip_matching_quotes("'abc\""), "'abc\"");
    EXPECT_EQ(strip_matching_quotes("\""), "\"");
    // Two matching quotes leave an empty text.
    EXPECT_EQ(strip_matching_quotes("''"), "");
    EXPECT_EQ(strip_matching_quotes("\" a \""), " a ");
}

class ConfigHostTest : public RivuloPluginTest {};

// The plug-in's own write leaves out yt_dlp_path, yet the host keeps it. The write is therefore
// merged into the stored section, not a replacement of it, and the host writes the keys back in
// sorted order.
TEST_F(ConfigHostTest, PanelWritesMergeIntoTheSectionWithFlagZero) {
    set_config(R"({"master_volume":0.5,"yt_dlp_path":"/opt/yt-dlp"})");
    start();
    save_master_volume(host_object(), 0.25f);
    // sidebar_open appears because the section had no such key, and an absent key reads as open
    // and is carried.
    EXPECT_EQ(config(), R"({"master_volume":0.25,"sidebar_open":true,"yt_dlp_path":"/opt/yt-dlp"})");
    save_sidebar_state(host_object(), false, "SoundCloud");
    EXPECT_EQ(
        config(),
        R"({"browse_provider":"SoundCloud","master_volume":0.25,"sidebar_open":false,"yt_dlp_path":"/opt/yt-dlp"})");
}

// With get_plugin_config missing, neither panel write changes anything, even though the host could
// still store a new section.
TEST_F(ConfigHostTest, PanelWritesNeedBothConfigurationEntries) {
    set_config(R"({"master_volume":0.5})");
    start([](KelvaneHostTable& t) { t.get_plugin_config = nullptr; });
    save_master_volume(host_object(), 0.25f);
    save_sidebar_state(host_object(), false, "Twitch");
    EXPECT_EQ(config(), R"({"master_volume":0.5})");
}

}  // namespace
}  // namespace rivulo_plugin_test
