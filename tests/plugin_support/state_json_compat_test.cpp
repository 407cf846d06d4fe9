// The state texts tallyo and rivulo have always written with the object
// writer read back to the values they were written from, and the writer
// still writes exactly them: the host keeps these texts across versions.
#include "plugin_support/state_json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kelvane::json_find_bool;
using kelvane::json_find_float;
using kelvane::json_find_int;
using kelvane::json_find_string;
using kelvane::StateJsonWriter;

// The stored text next to the values it must decode to.
struct LogState {
    const char* name;
    std::string text;
    std::string file;
    std::string search;
    bool follow;
};

const LogState kLogStates[] = {
    {"plain", R"({"file":"/var/log/kelvane.log","search":"","follow":false})", "/var/log/kelvane.log", "", false},
    {"backslashes and quotes", R"({"file":"C:\\logs\\kelvane.log","search":"say \"x\" \\","follow":true})",
     "C:\\logs\\kelvane.log", "say \"x\" \\", true},
    {"controls and non-ASCII",
     "{\"file\":\"\xC3\xA9t\xC3\xA9.log\",\"search\":\"a\\u000ab\\u0009c\\u001f\xE2\x98\x83\",\"follow\":true}",
     "\xC3\xA9t\xC3\xA9.log", "a\nb\tc\x1f\xE2\x98\x83", true},
    {"values naming keys", R"({"file":"follow","search":"\"follow\":false","follow":true})", "follow",
     "\"follow\":false", true},
    {"a value that forges a member", R"({"file":"\",\"search\":\"forged","search":"real","follow":false})",
     "\",\"search\":\"forged", "real", false},
};

// Each text is read back, then rebuilt in the same key order, and must come out byte for byte the
// same.
TEST(StateJsonCompatibility, LogStatesWrittenBeforeReadBackAndAreWrittenAgain) {
    for (const LogState& c : kLogStates) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(json_find_string(c.text.c_str(), "file", "d"), c.file);
        EXPECT_EQ(json_find_string(c.text.c_str(), "search", "d"), c.search);
        // The default is the opposite of the expected value, so a missed lookup cannot pass by
        // accident.
        EXPECT_EQ(json_find_bool(c.text.c_str(), "follow", !c.follow), c.follow);
        EXPECT_EQ(StateJsonWriter()
                      .add_string("file", c.file)
                      .add_string("search", c.search)
                      .add_bool("follow", c.follow)
                      .finish(),
                  c.text);
    }
}

// Covers every value type the writer has. The float 0.8f is written as "0.8" and read back to the
// same float.
TEST(StateJsonCompatibility, PaneStatesWrittenBeforeReadBackAndAreWrittenAgain) {
    const std::string text =
        R"({"url":"https://www.youtube.com/watch?v=a\"b","volume":0.8,"quality":"720p","search_provider":"url",)"
        R"("repeat_mode":2,"shuffle":true})";
    EXPECT_EQ(json_find_string(text.c_str(), "url", ""), "https://www.youtube.com/watch?v=a\"b");
    EXPECT_EQ(json_find_float(text.c_str(), "volume", 1.0f), 0.8f);
    EXPECT_EQ(json_find_string(text.c_str(), "quality", "auto"), "720p");
    EXPECT_EQ(json_find_string(text.c_str(), "search_provider", ""), "url");
    EXPECT_EQ(json_find_int(text.c_str(), "repeat_mode", 0), 2);
    EXPECT_TRUE(json_find_bool(text.c_str(), "shuffle", false));
    EXPECT_EQ(StateJsonWriter()
                  .add_string("url", "https://www.youtube.com/watch?v=a\"b")
                  .add_float("volume", 0.8f)
                  .add_string("quality", "720p")
                  .add_string("search_provider", "url")
                  .add_int("repeat_mode", 2)
                  .add_bool("shuffle", true)
                  .finish(),
              text);
}

}  // namespace
