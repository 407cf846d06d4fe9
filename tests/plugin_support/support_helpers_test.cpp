// The helpers over HostApi: the logger, the notifier, the vault and its
// values, the configuration section and the command table, each with the entries it needs
// present and absent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devhost/core/host_table.h"
#include "devhost/host_fixture.h"
#include "plugin_support/command_table.h"
#include "plugin_support/logger.h"
#include "plugin_support/notifier.h"
#include "plugin_support/plugin_config.h"
#include "plugin_support/status.h"
#include "plugin_support/vault.h"
#include "tests/support/recording_host.h"

namespace kelvane {
namespace {

using devhost::CommandRegistry;
using devhost::LogBook;
using test_support::LogLine;
using test_support::RecordingHost;

// A descriptor with all seven entries null: `add()` registers a plugin from it only to get a host
// object, so no plugin callback ever runs.
const PluginDescriptor kBare = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// A default `Status` is ok and tests true. A failed one tests false and keeps both its kind and
// the exact reason text it was built with.
TEST(StatusAndResult, CarryKindAndReason) {
    EXPECT_TRUE(Status().is_ok());
    const Status failed = Status::failed("disk gone");
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.kind(), StatusKind::failed);
    EXPECT_EQ(failed.reason(), "disk gone");

    // A plain value converts to a `Result` that tests true. A `Status` converts to one that holds
    // no value, so `value_or` hands back its fallback.
    Result<int> value = 7;
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, 7);
    Result<int> missing = Status::missing("none");
    EXPECT_EQ(missing.kind(), StatusKind::missing);
    EXPECT_EQ(missing.value_or(3), 3);
    // A result cannot claim success without a value.
    Result<int> empty = Status::ok();
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.kind(), StatusKind::failed);
}

TEST(Logger, LevelsSourceAndPrefixes) {
    RecordingHost rec;
    const Logger log(rec.host(), "rivulo");
    // `sub` appends to the prefix the logger already has while keeping its source. Chaining stacks
    // them, so "[resolver] " then "[job 3] " gives "[resolver] [job 3] failed".
    const Logger resolver = log.sub("[resolver] ");
    log.info("started");
    resolver.warn("slow");
    resolver.sub("[job 3] ").error("failed");
    // `log_level_from_int` maps 0, 1 and 2 to info, warn and error; the expected lines show that
    // -1, outside that range, is written as error.
    for (int level : {0, 1, 2, -1}) resolver.write(log_level_from_int(level), "level " + std::to_string(level));
    EXPECT_EQ(rec.logs, (std::vector<LogLine>{
                            {"info", "rivulo", "started"},
                            {"warn", "rivulo", "[resolver] slow"},
                            {"error", "rivulo", "[resolver] [job 3] failed"},
                            {"info", "rivulo", "[resolver] level 0"},
                            {"warn", "rivulo", "[resolver] level 1"},
                            {"error", "rivulo", "[resolver] level 2"},
                            {"error", "rivulo", "[resolver] level -1"},
                        }));
}

TEST(Logger, FormatsAndCutsLinesToItsBuffer) {
    RecordingHost rec;
    const Logger unlimited(rec.host(), "murmel");
    // 5000 bytes, far past the 16-byte buffer used below, so that a logger with no buffer of its
    // own is seen to pass the whole formatted line through.
    const std::string long_text(5000, 'x');
    unlimited.infof("[session %llu] URL set: %s", 42ULL, long_text.c_str());
    ASSERT_EQ(rec.logs.size(), 1u);
    EXPECT_EQ(rec.logs[0].text, "[session 42] URL set: " + long_text) << "murmel's lines have any length";

    // A 16-byte buffer keeps 15 bytes, prefix included, and never splits a
    // character: "é" (two bytes) would straddle byte 15.
    const Logger cut = unlimited.with_buffer(16).sub("[r] ");
    // Worked: "[r] " (4) plus "abcdefghij" (10) is 14 bytes. "é" would need bytes 15 and 16, past
    // the 15 kept, so it and the "z" after it are dropped.
    cut.info("abcdefghij\xC3\xA9z");
    // The formatted form is cut the same way: 4 prefix bytes plus 11 characters fill the 15 kept
    // bytes, ending at "a".
    cut.warnf("%s", "0123456789abcdefghij");
    EXPECT_EQ(rec.logs[1].text, "[r] abcdefghij");
    EXPECT_EQ(rec.logs[2].text, "[r] 0123456789a");
}

TEST(Logger, AbsentLogEntriesAndHostsAreQuiet) {
    RecordingHost rec;
    // Only the warn entry is taken away: `warn` and `warnf` then write nothing, while `info` still
    // reaches the host.
    rec.table().log_warn = nullptr;
    const Logger log(rec.host(), "zephalo");
    log.warn("dropped");
    log.warnf("%d", 1);
    log.info("kept");
    EXPECT_EQ(rec.logs, (std::vector<LogLine>{{"info", "zephalo", "kept"}}));
    // A default logger and one over a null `HostApi` must simply return; nothing is recorded for
    // either.
    Logger().error("nobody hears this");
    Logger(HostApi(nullptr), "x").errorf("%s", "nor this");
}

TEST(Vault, ResultsFollowTheVaultsCodes) {
    // One row per vault state, giving the kind each of `get`, `set`, `has` and `remove` must
    // return.
    struct Case {
        const char* name;
        void (*setup)(RecordingHost&);
        StatusKind get, set, has, remove;
        const char* reason_part;  // in the get and set reasons, when failed
    };
    const Case cases[] = {
        {"stored", [](RecordingHost& h) { h.put("ns", "k", "secret"); }, StatusKind::ok, StatusKind::ok, StatusKind::ok,
         StatusKind::ok, ""},
        {"absent", [](RecordingHost&) {}, StatusKind::missing, StatusKind::ok, StatusKind::ok, StatusKind::missing, ""},
        {"errors_with_text",
         [](RecordingHost& h) {
             h.put("ns", "k", "secret");
             // Each call that reports -1 fails, and its reason carries the host's own error text.
             // Delete keeps its default answer, so `remove` is still ok.
             h.get_result = -1;
             h.has_result = -1;
             h.set_result = -1;
             h.last_error = "disk gone";
         },
         StatusKind::failed, StatusKind::failed, StatusKind::failed, StatusKind::ok, "disk gone"},
        {"refuses_without_text",
         [](RecordingHost& h) {
             // Worked: `get` answering 0 reads as missing. `has` answering 7 is neither yes nor no
             // and fails. `set` answering 0 fails with "returned 0" in its reason.
             h.get_result = 0;
             h.has_result = 7;
             h.set_result = 0;
         },
         StatusKind::missing, StatusKind::failed, StatusKind::failed, StatusKind::missing, "returned 0"},
        {"found_without_value",
         [](RecordingHost& h) {
             h.put("ns", "k", "secret");
             // The host says the key is found but hands back a null value: `get` fails with "no
             // value", while the other three calls are unaffected.
             h.get_hands_null = true;
         },
         StatusKind::failed, StatusKind::ok, StatusKind::ok, StatusKind::ok, "no value"},
        {"no_entries",
         [](RecordingHost& h) {
             // With every vault entry gone, each call is unavailable rather than failed or
             // missing.
             h.table().vault_get = nullptr;
             h.table().vault_set = nullptr;
             h.table().vault_has = nullptr;
             h.table().vault_delete = nullptr;
         },
         StatusKind::unavailable, StatusKind::unavailable, StatusKind::unavailable, StatusKind::unavailable, "vault"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recording host per row, so one row's setup and stored keys never reach the next.
        RecordingHost rec;
        c.setup(rec);
        const Vault vault(rec.host());
        {
            Result<VaultValue> got = vault.get("ns", "k");
            EXPECT_EQ(got.kind(), c.get);
            if (got) {
                EXPECT_EQ(got->view(), "secret");
            }
            if (c.get == StatusKind::failed) {
                EXPECT_NE(got.reason().find(c.reason_part), std::string::npos);
            }
        }
        EXPECT_EQ(rec.outstanding_values, 0) << "a value handed out is always released";
        const Status set = vault.set("ns", "k2", "v");
        EXPECT_EQ(set.kind(), c.set);
        if (c.set == StatusKind::failed) {
            EXPECT_NE(set.reason().find(c.reason_part), std::string::npos);
        }
        EXPECT_EQ(vault.has("ns", "k").kind(), c.has);
        EXPECT_EQ(vault.remove("ns", "k").kind(), c.remove);
    }
}

TEST(Vault, ValuesAreWipedThenReleasedOnce) {
    RecordingHost rec;
    rec.put("ns", "k", "hunter2");
    const Vault vault(rec.host());
    Result<VaultValue> got = vault.get("ns", "k");
    ASSERT_TRUE(got);
    // Moving hands ownership to `moved`. The moved-from value inside the result must not free it
    // again: the call list below shows a single free.
    VaultValue moved = std::move(*got);
    EXPECT_EQ(moved.view(), "hunter2");
    EXPECT_EQ(rec.outstanding_values, 1);
    // A second reset of an already released value does nothing more.
    moved.reset();
    moved.reset();
    EXPECT_EQ(rec.outstanding_values, 0);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"get", "free"})) << "released once, by the value that held it";
    ASSERT_EQ(rec.freed_values.size(), 1u);
    EXPECT_EQ(rec.freed_values[0], "") << "the bytes are wiped before they go back";

    // Without vault_free no value is taken at all: it could never be released.
    rec.table().vault_free = nullptr;
    rec.calls.clear();
    // `get` answers unavailable before asking the host anything, which is why the cleared call
    // list stays empty.
    EXPECT_EQ(vault.get("ns", "k").kind(), StatusKind::unavailable);
    EXPECT_TRUE(rec.calls.empty());
    // `offers_all` is false as soon as any one of the vault's entries is missing.
    EXPECT_FALSE(vault.offers_all());
}

TEST(PluginConfig, ReadsAndWritesWithoutExceptions) {
    RecordingHost rec;
    const PluginConfig config(rec.host(), "tallyo");
    // With no section stored, `read_text` holds no text and `read_object` gives an empty object
    // instead of throwing.
    EXPECT_FALSE(config.read_text());
    EXPECT_EQ(config.read_object(), nlohmann::json::object());
    rec.config = "not json";
    EXPECT_EQ(config.read_text(), "not json");
    EXPECT_EQ(config.read_object(), nlohmann::json::object()) << "an unparsable section reads as empty";
    rec.config = "[1,2]";
    EXPECT_EQ(config.read_object(), nlohmann::json::object()) << "so does one that is not an object";
    // Every read, `read_object` included, asks the host for the "tallyo" section: five calls for
    // the five reads above.
    EXPECT_EQ(rec.config_reads, (std::vector<std::string>{"tallyo", "tallyo", "tallyo", "tallyo", "tallyo"}));

    // "\xFF" is not valid UTF-8, so the written text carries the replacement character in its
    // place.
    nlohmann::json object = {{"zeta", 1}, {"alpha", "\xFF"}};
    EXPECT_TRUE(config.write_object(object, ConfigWrite::replace));
    ASSERT_EQ(rec.config_writes.size(), 1u);
    EXPECT_EQ(rec.config_writes[0].text, "{\"alpha\":\"\xEF\xBF\xBD\",\"zeta\":1}")
        << "compact, keys in order, invalid UTF-8 replaced";
    // `ConfigWrite::replace` reaches the host as the `kConfigReplace` flag.
    EXPECT_EQ(rec.config_writes[0].flags, kConfigReplace);

    // A host write that answers 0 makes the write failed. With the entries themselves gone, it is
    // unavailable instead.
    rec.config_set_result = 0;
    EXPECT_EQ(config.write_text("{}", ConfigWrite::merge).kind(), StatusKind::failed);
    rec.table().set_plugin_config = nullptr;
    rec.table().get_plugin_config = nullptr;
    EXPECT_EQ(config.write_text("{}", ConfigWrite::merge).kind(), StatusKind::unavailable);
    EXPECT_FALSE(config.read_text());
    EXPECT_FALSE(config.offers_reading() || config.offers_writing());
}

class SupportInDevhostTest : public devhost::testing::DevhostTest {
protected:
    // These tests run the dev host with `options.gl` off.
    void SetUp() override { options.gl = false; }

    // Adds a plugin named `name` from `kBare`, applying `adjust` to its host table when given, and
    // returns the host object the plugin sees.
    KelvaneHost* add(const std::string& name, devhost::TableAdjust adjust = {}) {
        devhost::PluginOptions o;
        o.name = name;
        o.adjust_table = std::move(adjust);
        devhost::Plugin* p = host().roster().add(&kBare, o);
        EXPECT_NE(p, nullptr);
        return p->host_object();
    }
};

TEST_F(SupportInDevhostTest, ConfigurationMergesAndReplaces) {
    const PluginConfig config(add("korvid"), "korvid");
    // Replace, then merge: "b" survives the merge, "a" takes the merged "y", and "c" is added. The
    // text replace after that drops every earlier key.
    ASSERT_TRUE(config.write_object({{"b", 1}, {"a", "x"}}, ConfigWrite::replace));
    ASSERT_TRUE(config.write_object({{"c", true}, {"a", "y"}}, ConfigWrite::merge));
    EXPECT_EQ(config.read_object(), (nlohmann::json{{"a", "y"}, {"b", 1}, {"c", true}}));
    ASSERT_TRUE(config.write_text("{\"only\":1}", ConfigWrite::replace));
    EXPECT_EQ(config.read_object(), (nlohmann::json{{"only", 1}}));
}

// A handler that does nothing, so each command row has a callback to register.
void on_command(KelvaneHost*, void*) {}

TEST_F(SupportInDevhostTest, CommandTableWithAndWithoutItsEntries) {
    struct Case {
        const char* plugin;
        size_t nulled;  // 0: nothing nulled
        StatusKind status;
        bool registered;
        bool bound;
    };
    const Case cases[] = {
        {"full", 0, StatusKind::ok, true, true},
        {"nobind", 31, StatusKind::unavailable, true, false},
        {"noregister", 30, StatusKind::unavailable, false, false},
    };
    int chord = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugin);
        // Ids and chords differ per case because all cases share one registry: a command or
        // binding left by an earlier case cannot satisfy a later check.
        const std::string id = std::string(c.plugin) + ".go";
        const std::string quiet = std::string(c.plugin) + ".quiet";
        const std::string keys = "Ctrl+Shift+F" + std::to_string(++chord);
        const CommandSpec rows[] = {
            {id.c_str(), "Go", on_command, nullptr, keys.c_str()},
            {quiet.c_str(), "No chord", on_command, nullptr, ""},
        };
        // Nulls the table entry at `c.nulled` before the plugin gets its table. In both nulling
        // rows the status is unavailable, and only the first still registers its commands.
        KelvaneHost* h = add(c.plugin, [&](KelvaneHostTable& t) {
            if (c.nulled != 0) devhost::null_table_entry(t, c.nulled);
        });
        const Status status = register_commands(h, rows);
        EXPECT_EQ(status.kind(), c.status) << status.reason();
        EXPECT_EQ(host().service<CommandRegistry>().find(id) != nullptr, c.registered);
        EXPECT_EQ(host().service<CommandRegistry>().find(quiet) != nullptr, c.registered);
        EXPECT_EQ(host().service<CommandRegistry>().find_by_chord(keys) != nullptr, c.bound);
    }
}

// What the host was shown, one text per notification: "plugin title level duration message".
std::vector<std::string> shown(devhost::Host& host) {
    std::vector<std::string> out;
    for (const devhost::Notification& n : host.service<LogBook>().notifications()) {
        // Flags are added only when nonzero, so an expected line without "flags" also proves the
        // flags were zero.
        out.push_back(n.plugin + " " + n.title + " " + n.level + " " + std::to_string(n.duration) + " " + n.message +
                      (n.flags != 0 ? " flags " + std::to_string(n.flags) : ""));
    }
    return out;
}

TEST_F(SupportInDevhostTest, NotifierShowsUnderItsTitleForTheDurationsItWasGiven) {
    // The three durations go to info, warn and error in that order, as the expected 3, 5 and 7
    // show.
    const Notifier notices(add("korvid"), "Korvid", NoticeDurations{3, 5, 7});
    notices.tell("added", NoticeLevel::info);
    notices.tell(Notice{"refused", NoticeLevel::warn});
    notices.tell("broken", NoticeLevel::error);
    // A duration of the notice's own goes as given, in the host's unit.
    notices.tell("connected", NoticeLevel::info, 3000);
    // `NoticeDurations::all` gives every level the same duration.
    const Notifier all(add("tallyo"), "Tallyo", NoticeDurations::all(6000));
    all.tell("Follow off", NoticeLevel::warn);
    EXPECT_EQ(shown(host()), (std::vector<std::string>{
                                 "korvid Korvid info 3 added",
                                 "korvid Korvid warn 5 refused",
                                 "korvid Korvid error 7 broken",
                                 "korvid Korvid info 3000 connected",
                                 "tallyo Tallyo warn 6000 Follow off",
                             }));
}

TEST_F(SupportInDevhostTest, NotifierLogsTheLineItShowsBesideIt) {
    KelvaneHost* h = add("lumetta");
    const Notifier notices(h, "Lumetta", NoticeDurations{2, 4, 4});
    // A 16-byte buffer keeps 15 bytes: the notice shows the line as logged.
    notices.tell_and_log(Logger(h, "lumetta", 16), Notice{"Reload failed: 0123456789", NoticeLevel::error});
    notices.tell_and_log(Logger(h, "lumetta"), Notice{"Reloaded: glow", NoticeLevel::info});
    // Worked: "Reload failed: " is exactly the 15 bytes a 16-byte logger keeps, so both the notice
    // and the log line stop there. The unlimited logger keeps "Reloaded: glow" whole.
    EXPECT_EQ(shown(host()), (std::vector<std::string>{
                                 "lumetta Lumetta error 4 Reload failed: ",
                                 "lumetta Lumetta info 2 Reloaded: glow",
                             }));
    std::vector<std::string> logged;
    // Only lumetta's lines are compared, each as its level marker and message.
    for (const devhost::LogLine& line : host().service<LogBook>().lines()) {
        if (line.plugin == "lumetta")
            logged.push_back(std::string(devhost::level_marker(line.level)) + " " + line.message);
    }
    EXPECT_EQ(logged, (std::vector<std::string>{"ERROR Reload failed: ", "INFO Reloaded: glow"}));
}

TEST_F(SupportInDevhostTest, NotifierWithoutTheEntryOrAHostTellsNothing) {
    // The host table lacks `show_notification`: telling must still return, and no notification
    // appears.
    const Notifier bare(add("zephalo", [](KelvaneHostTable& t) { t.show_notification = nullptr; }), "Zephalo",
                        NoticeDurations{2, 5, 5});
    bare.tell("unseen", NoticeLevel::error);
    Notifier().tell("nobody sees this", NoticeLevel::info);
    Notifier(HostApi(nullptr), "X", NoticeDurations::all(1)).tell("nor this", NoticeLevel::warn);
    // None of the three notifiers above, the one without the entry, the default one and the one
    // over a null host, showed anything.
    EXPECT_TRUE(shown(host()).empty());
}

}  // namespace
}  // namespace kelvane
