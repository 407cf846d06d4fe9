/*
 * Tests turning murmel's JSON settings section into a ChatRuntimeConfig and writing one back.
 * Reading falls back key by key: a missing, malformed or wrong-typed value gives way to a default,
 * where the username falls back to node_name, then the computer name, then "Kelvane", the room to
 * "main" and the policy to prompt. An optional callback gets one line for each value that cannot
 * be used. Names are cleaned as names from peers are and cut to 48 bytes on a character boundary.
 * Further tests cover the text written back, the list of replaced settings, and a node id that is
 * fixed within a process but drawn afresh in each new one.
 */
#include "murmel/app/chat_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"

namespace kelvane::plugin::murmel {
namespace {

using kelvane::test_support::ScopedEnv;

// section is std::nullopt for no section at all, which is a separate case from an empty text; name
// becomes the generated test's name.
struct ReadCase {
    const char* name;
    std::optional<std::string> section;
    std::string username;
    std::string room;
    uint32_t policy;
};

class ConfigRead : public testing::TestWithParam<ReadCase> {};

// The ports and node id never come from the section, so every case expects node id 0 and the ports
// 43890 and 43891.
TEST_P(ConfigRead, FallsBackKeyByKey) {
    // Pinning the computer name makes HOSTBOX the username whenever neither username nor node_name
    // gives a usable one.
    ScopedEnv computer("COMPUTERNAME", "HOSTBOX");
    const ReadCase& c = GetParam();
    ChatRuntimeConfig config = read_config_json(c.section);
    EXPECT_EQ(config.username, c.username);
    EXPECT_EQ(config.room, c.room);
    EXPECT_EQ(config.unknown_peer_policy, c.policy);
    EXPECT_EQ(config.node_id, 0u);
    EXPECT_EQ(config.udp_port, 43890);
    EXPECT_EQ(config.tcp_port, 43891);
}

// Text that is not JSON, and JSON that is not an object, both give every default. An empty room is
// kept as it is, while an empty username falls back. Only the exact lowercase "auto_disconnect"
// gives policy 1. In the room case, ESC is dropped but "[1m" stays, U+202E and U+2069 go, and the
// C1 control U+009B becomes U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Sections, ConfigRead,
    testing::Values(ReadCase{"none", std::nullopt, "HOSTBOX", "main", 0},
                    ReadCase{"empty_text", "", "HOSTBOX", "main", 0},
                    ReadCase{"empty_object", "{}", "HOSTBOX", "main", 0},
                    ReadCase{"not_json", "{oops", "HOSTBOX", "main", 0},
                    ReadCase{"array", "[1,2]", "HOSTBOX", "main", 0},
                    ReadCase{"blanks_trimmed", R"({"username":"  Bob\t"})", "Bob", "main", 0},
                    ReadCase{"only_controls", R"({"username":"\u0001 \t\u007f"})", "HOSTBOX", "main", 0},
                    ReadCase{"empty_name_uses_node_name", R"({"username":"","node_name":"Old"})", "Old", "main", 0},
                    ReadCase{"number_name_uses_node_name", R"({"username":5,"node_name":"Old"})", "Old", "main", 0},
                    ReadCase{"username_wins", R"({"username":"New","node_name":"Old"})", "New", "main", 0},
                    ReadCase{"empty_room", R"({"room":""})", "HOSTBOX", "", 0},
                    // Names are cleaned as names from peers are.
                    ReadCase{"nul_in_the_room", R"({"room":"\u0000bad"})", "HOSTBOX", "bad", 0},
                    ReadCase{"controls_and_bidi_in_the_room", R"({"room":"l\u001b[1ma\u202eb\u2069\u009b"})", "HOSTBOX",
                             "l[1mab\xEF\xBF\xBD", 0},
                    ReadCase{"bidi_and_c1_in_the_name", R"({"username":"\u202eal\u2066ice\u0085"})",
                             "al"
                             "ice\xEF\xBF\xBD",
                             "main", 0},
                    ReadCase{"only_bidi_in_the_name", R"({"username":"\u202e\u2069"})", "HOSTBOX", "main", 0},
                    ReadCase{"room_wrong_type", R"({"room":7})", "HOSTBOX", "main", 0},
                    ReadCase{"policy_auto", R"({"unknown_peer_policy":"auto_disconnect"})", "HOSTBOX", "main", 1},
                    ReadCase{"policy_capitals", R"({"unknown_peer_policy":"AUTO_DISCONNECT"})", "HOSTBOX", "main", 0},
                    ReadCase{"policy_number", R"({"unknown_peer_policy":1})", "HOSTBOX", "main", 0},
                    ReadCase{"ports_ignored", R"({"udp_port":1,"tcp_port":2,"node_id":3})", "HOSTBOX", "main", 0},
                    // Cut at 48 bytes, it would end in a blank: the blank goes too.
                    ReadCase{"cut_before_a_blank",
                             R"({"node_name":"Bj\u00f6rn \u2603 \ud83d\ude00 with a very long name that goes past )"
                             R"(forty-eight bytes"})",
                             "Bj\xC3\xB6rn \xE2\x98\x83 \xF0\x9F\x98\x80 with a very long name that goes", "main", 0}),
    [](const testing::TestParamInfo<ReadCase>& param_info) { return std::string(param_info.param.name); });

// A value murmel cannot use: exactly one line naming the key, the value and
// the fallback, and the fallback in force.
struct MistakeCase {
    // line is the one report the callback must receive, word for word.
    const char* name;
    const char* section;
    const char* line;
    std::string username;
    std::string room;
    uint32_t policy;
};

class ConfigMistake : public testing::TestWithParam<MistakeCase> {};

// Pinning the computer name makes HOSTBOX the fallback that the reports name.
TEST_P(ConfigMistake, IsToldOnceAndFallsBack) {
    ScopedEnv computer("COMPUTERNAME", "HOSTBOX");
    const MistakeCase& c = GetParam();
    std::vector<std::string> lines;
    const ChatRuntimeConfig config =
        read_config_json(std::string(c.section), [&lines](const std::string& line) { lines.push_back(line); });
    // Comparing with a one-element vector checks the count as well as the text: no duplicate and
    // no extra line.
    EXPECT_EQ(lines, std::vector<std::string>{c.line});
    EXPECT_EQ(config.username, c.username);
    EXPECT_EQ(config.room, c.room);
    EXPECT_EQ(config.unknown_peer_policy, c.policy);
    // What is written back is the fallback.
    EXPECT_EQ(nlohmann::json::parse(write_config_json(config, std::nullopt))["unknown_peer_policy"],
              c.policy == kPolicyAutoDisconnect ? "auto_disconnect" : "prompt");
}

// The fallback named in a username report is node_name when that is usable text, else the computer
// name. The too-long name has 52 bytes (the alphabet twice) and is cut to the first 48, the
// alphabet plus "a" through "v". An unknown key is reported as ignored while the other keys are
// still read, as room "lab" shows.
INSTANTIATE_TEST_SUITE_P(
    Sections, ConfigMistake,
    testing::Values(
        MistakeCase{"policy_unknown", R"({"unknown_peer_policy":"sometimes"})",
                    R"(Configuration key "unknown_peer_policy": "sometimes" is not one of "prompt", )"
                    R"("auto_disconnect"; using "prompt")",
                    "HOSTBOX", "main", kPolicyPrompt},
        MistakeCase{"policy_number", R"({"unknown_peer_policy":1,"room":"lab"})",
                    R"(Configuration key "unknown_peer_policy": 1 is not one of "prompt", "auto_disconnect"; )"
                    R"(using "prompt")",
                    "HOSTBOX", "lab", kPolicyPrompt},
        MistakeCase{"room_number", R"({"room":7,"unknown_peer_policy":"auto_disconnect"})",
                    R"(Configuration key "room": 7 is not a text in double quotes; using "main")", "HOSTBOX", "main",
                    kPolicyAutoDisconnect},
        MistakeCase{"username_number", R"({"username":5})",
                    R"(Configuration key "username": 5 is not a text in double quotes; using "HOSTBOX")", "HOSTBOX",
                    "main", kPolicyPrompt},
        MistakeCase{"username_number_with_node_name", R"({"username":5,"node_name":"Old"})",
                    R"(Configuration key "username": 5 is not a text in double quotes; using "Old")", "Old", "main",
                    kPolicyPrompt},
        MistakeCase{"node_name_list", R"({"node_name":["Old"]})",
                    R"(Configuration key "node_name": ["Old"] is not a text in double quotes; using "HOSTBOX")",
                    "HOSTBOX", "main", kPolicyPrompt},
        MistakeCase{"username_too_long", R"({"username":"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"})",
                    R"(Configuration key "username": "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz" has 52 )"
                    R"(bytes, more than the 48 a name may have (a letter outside plain ASCII takes 2 to 4); using )"
                    R"("abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuv")",
                    "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuv", "main", kPolicyPrompt},
        MistakeCase{"unknown_key", R"({"nickname":"Ann","room":"lab"})",
                    R"(Configuration key "nickname" is not one of murmel's settings ("username", "room", )"
                    R"("unknown_peer_policy"); it is ignored)",
                    "HOSTBOX", "lab", kPolicyPrompt},
        // Ports never come from the section: one written there is said to do nothing.
        MistakeCase{"port", R"({"username":"Ann","udp_port":"x"})",
                    R"(Configuration key "udp_port" is not one of murmel's settings ("username", "room", )"
                    R"("unknown_peer_policy"); it is ignored)",
                    "Ann", "main", kPolicyPrompt}),
    [](const testing::TestParamInfo<MistakeCase>& param_info) { return std::string(param_info.param.name); });

// An empty room, an empty username covered by node_name, a wrong-typed node_name behind a usable
// username, and sections that are not a JSON object all read without a report.
TEST(ConfigMistake, UsableValuesAreNotReported) {
    ScopedEnv computer("COMPUTERNAME", "HOSTBOX");
    std::vector<std::string> lines;
    const auto report = [&lines](const std::string& line) { lines.push_back(line); };
    for (const char* section : {R"({"username":"Ann","room":"","unknown_peer_policy":"prompt"})",
                                R"({"username":"","node_name":"Old","unknown_peer_policy":"auto_disconnect"})",
                                R"({"username":"Ann","node_name":7})", "{oops", "[1]"}) {
        (void)read_config_json(std::string(section), report);  // the values are checked above
    }
    // The streamed lines.front() is evaluated only when the check fails, that is when lines is not
    // empty.
    EXPECT_TRUE(lines.empty()) << lines.front();
}

TEST(ConfigUsername, CutsAt48BytesOnACharacterBoundary) {
    // With the computer name given nullptr, a name that cleans to nothing falls back to "Kelvane".
    ScopedEnv computer("COMPUTERNAME", nullptr);
    EXPECT_EQ(sanitize_username(std::string(60, 'a')), std::string(48, 'a'));
    // Bytes 47 and 48 form one two-byte character: it is dropped whole.
    const std::string split = std::string(47, 'a') + "\xC3\xA9" + "zz";
    EXPECT_EQ(sanitize_username(split), std::string(47, 'a'));
    // 46 bytes plus the two-byte é make exactly 48, so the é stays and only "zz" is cut.
    const std::string fits = std::string(46, 'a') + "\xC3\xA9" + "zz";
    EXPECT_EQ(sanitize_username(fits), std::string(46, 'a') + "\xC3\xA9");
    EXPECT_EQ(sanitize_username(" \t "), "Kelvane");
    // The cut at 48 leaves 46 'a's followed by a blank and a tab, and trailing blanks are then
    // removed.
    EXPECT_EQ(sanitize_username(std::string(46, 'a') + " \t b"), std::string(46, 'a'));
    // The newline and DEL are dropped outright, not replaced with U+FFFD as C1 controls are.
    EXPECT_EQ(sanitize_username("a\nb\x7f"
                                "c"),
              "abc");
}

// Each scope restores COMPUTERNAME on leaving, so the three values do not mix.
TEST(ConfigUsername, DefaultComesFromTheComputerName) {
    {
        ScopedEnv computer("COMPUTERNAME", "DESK-7");
        EXPECT_EQ(default_username(), "DESK-7");
    }
    {
        // Shown and announced, it is cleaned as a peer's name is.
        ScopedEnv computer("COMPUTERNAME", "DESK\x1b[2J\xE2\x80\xAE-7\xC2\x9B");
        // ESC and U+202E are dropped, while the C1 byte pair C2 9B becomes U+FFFD.
        EXPECT_EQ(default_username(), "DESK[2J-7\xEF\xBF\xBD");
    }
    ScopedEnv empty("COMPUTERNAME", "");
    EXPECT_EQ(default_username(), "Kelvane");
}

// The user's own name follows the rule for names from peers, so it shows here
// as it shows there: control characters and bidirectional overrides and
// isolates go, C1 controls and bytes that are not UTF-8 become U+FFFD.
TEST(ConfigUsername, IsCleanedAsANameFromAPeer) {
    ScopedEnv computer("COMPUTERNAME", "HOSTBOX");
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(sanitize_username("ali\xE2\x80\xAE"
                                "ce"),
              "alice");
    EXPECT_EQ(sanitize_username("a\xE2\x81\xA6"
                                "b\xE2\x81\xA9"),
              "ab");
    EXPECT_EQ(sanitize_username("csi\xC2\x9B"
                                "31m"),
              "csi" + replacement + "31m");
    EXPECT_EQ(sanitize_username("bad\xFF"), "bad" + replacement);
    // U+202E and U+202C are removed, leaving only a blank, which trims to nothing, so the computer
    // name is used.
    EXPECT_EQ(sanitize_username("\xE2\x80\xAE \xE2\x80\xAC"), "HOSTBOX");
}

// Keys come out sorted by bytes ("room" < "unknown_peer_policy" < "username" < "x"). The old
// username is overwritten, node_name is dropped, and an unknown key such as "x" is kept.
TEST(ConfigWrite, KeepsOtherKeysInByteOrderAndDropsNodeName) {
    ChatRuntimeConfig config;
    config.username = "Ann";
    config.room = "lab";
    config.unknown_peer_policy = 1;
    EXPECT_EQ(write_config_json(config, std::string(R"({"x":1,"node_name":"Old","username":"Zed"})")),
              R"({"room":"lab","unknown_peer_policy":"auto_disconnect","username":"Ann","x":1})");
    // A policy value other than 1, such as 7, is written as "prompt"; an old section that is not
    // an object is ignored.
    config.unknown_peer_policy = 7;
    EXPECT_EQ(write_config_json(config, std::string("[1]")),
              R"({"room":"lab","unknown_peer_policy":"prompt","username":"Ann"})");
    EXPECT_EQ(write_config_json(config, std::nullopt),
              R"({"room":"lab","unknown_peer_policy":"prompt","username":"Ann"})");
}

// What a write puts in place of what the section held is listed key by key;
// a key the section lacks, or one written as it was, is not.
TEST(ConfigWrite, NamesWhatItReplaces) {
    // The first result lists node_name's removal before room's change; a username equal to the new
    // one is not listed, nor is the foreign key "x".
    ChatRuntimeConfig config;
    config.username = "Ann";
    config.room = "main";
    config.unknown_peer_policy = kPolicyPrompt;
    EXPECT_EQ(settings_replaced(config, std::string(R"({"room":5,"node_name":"Old","username":"Ann","x":1})")),
              (std::vector<std::string>{R"("node_name" is removed)", R"("room": "main" in place of 5)"}));
    EXPECT_EQ(settings_replaced(config, std::string(R"({"unknown_peer_policy":"sometimes"})")),
              std::vector<std::string>{R"("unknown_peer_policy": "prompt" in place of "sometimes")"});
    EXPECT_TRUE(settings_replaced(config, std::string(R"({"username":"Ann","room":"main"})")).empty());
    EXPECT_TRUE(settings_replaced(config, std::nullopt).empty());
    EXPECT_TRUE(settings_replaced(config, std::string("[1]")).empty());
    // A long value is shown cut.
    const std::vector<std::string> long_room =
        settings_replaced(config, std::string(R"({"room":")" + std::string(200, 'r') + "\"}"));
    ASSERT_EQ(long_room.size(), 1u);
    // The old value's JSON text, a quote followed by 200 r's, is shown as its first 80 characters
    // followed by "...".
    EXPECT_EQ(long_room[0], R"("room": "main" in place of ")" + std::string(79, 'r') + "...");
}

TEST(ConfigWrite, InvalidUtf8NameIsReplacedNotFatal) {
    // A computer name in a legacy code page reaches the section unchanged.
    ScopedEnv computer("COMPUTERNAME", "PC-\xE9t\xE9");
    ChatRuntimeConfig config = read_config_json(std::string("{}"));
    const std::string text = write_config_json(config, std::nullopt);
    // Parsing without exceptions gives a discarded value on failure, so bad UTF-8 in the written
    // text would show as a failed assertion, not a crash.
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << text;
    ASSERT_TRUE(parsed["username"].is_string());
    // Each lone 0xE9 byte is not valid UTF-8 and becomes U+FFFD by the time the name is written.
    EXPECT_EQ(parsed["username"].get<std::string>(), "PC-\xEF\xBF\xBDt\xEF\xBF\xBD");
}

TEST(ConfigNodeId, StaysTheSameWithinAProcess) {
    EXPECT_EQ(random_node_id(), random_node_id());
}

// A death-test child: writes the node id its process drew and ends.
[[noreturn]] void write_node_id_and_exit() {
    // The id goes to stderr because EXPECT_EXIT matches on the child's stderr.
    std::fprintf(stderr, "node id %" PRIu64 "\n", random_node_id());
    std::fflush(stderr);
    // std::_Exit skips exit handlers and need not flush streams, hence the flush just before it.
    std::_Exit(0);
}

TEST(ConfigNodeIdDeathTest, IsDrawnAnewAtEachProcessStartWithBothHalvesRandom) {
    // "threadsafe" children are this program started afresh, not forks that
    // would inherit an id this process drew already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A child runs this body afresh up to its own EXPECT_EXIT, so nothing may
    // be checked between them: the children's output is read after the loop.
    std::vector<std::string> written(2);
    for (std::string& text : written) {
        // The predicate stores the child's stderr in its slot and always accepts, so the parsing
        // happens outside, after both children have run.
        EXPECT_EXIT(write_node_id_and_exit(), testing::ExitedWithCode(0),
                    testing::Truly([&text](const std::string& err) {
                        text = err;
                        return true;
                    }));
    }
    // The parent's own id is first, followed by the two children's ids, giving three ids that must
    // all differ pairwise.
    std::vector<uint64_t> ids{random_node_id()};
    for (const std::string& text : written) {
        const size_t at = text.find("node id ");
        ASSERT_NE(at, std::string::npos) << text;
        // Offset 8 is the length of "node id ", so the number starts there.
        ids.push_back(std::stoull(text.substr(at + 8)));
    }
    for (uint64_t id : ids) {
        // Each half comes from a draw of its own; either is 0 once in 2^32 runs.
        EXPECT_NE(id & 0xFFFFFFFFu, 0u) << id;
        EXPECT_NE(id >> 32, 0u) << id;
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[0], ids[2]);
    EXPECT_NE(ids[1], ids[2]);
}

}  // namespace
}  // namespace kelvane::plugin::murmel
