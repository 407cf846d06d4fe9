// The host's services on their own: configuration, vault, log, key chords.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "devhost/base/key_chord.h"
#include "devhost/cli/cli_session.h"
#include "devhost/core/host.h"
#include "devhost/ops/service_catalogue.h"
#include "devhost/services/command_registry.h"
#include "devhost/services/config_store.h"
#include "devhost/services/handle_table.h"
#include "devhost/services/log_book.h"
#include "devhost/services/vault.h"
#include "kelvane/plugin_api.h"
#include "plugin_support/vault.h"
#include "tests/support/temp_dir.h"

namespace kelvane::devhost::testing {
namespace {

using kelvane::test_support::read_file;
using kelvane::test_support::TempDir;

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Returns only the permission bits of the file, or -1 when stat fails, so a missing file can never
// match an expected mode.
int mode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

TEST(ConfigStore, ReplaceAndMergeFollowTheFlags) {
    struct Case {
        const char* stored;  // null: no section yet
        const char* text;
        int32_t flags;
        ConfigWrite result;
        const char* after;  // null: no section
    };
    // Replace writes keys in sorted order; of duplicate keys the last wins; merge is shallow, so a
    // nested object is replaced whole rather than merged key by key; every rejected write leaves
    // the earlier section as it was.
    const Case cases[] = {
        {nullptr, "{\"b\":1,\"a\":2}", kConfigReplace, ConfigWrite::stored, "{\"a\":2,\"b\":1}"},
        {"{\"a\":1,\"keep\":true}", "{\"a\":5}", kConfigReplace, ConfigWrite::stored, "{\"a\":5}"},
        {"{\"a\":1,\"keep\":true}", "{\"a\":5}", kConfigMerge, ConfigWrite::stored, "{\"a\":5,\"keep\":true}"},
        {"{\"a\":1}", "{\"v\":1,\"v\":2}", kConfigMerge, ConfigWrite::stored, "{\"a\":1,\"v\":2}"},
        {"{\"a\":{\"x\":1,\"y\":2}}", "{\"a\":{\"x\":3}}", kConfigMerge, ConfigWrite::stored, "{\"a\":{\"x\":3}}"},
        {nullptr, "{\"a\":1}", kConfigMerge, ConfigWrite::stored, "{\"a\":1}"},
        {"{\"a\":1}", "{\"a\":", kConfigMerge, ConfigWrite::not_json, "{\"a\":1}"},
        {"{\"a\":1}", "[1,2]", kConfigReplace, ConfigWrite::not_object, "{\"a\":1}"},
        {"{\"a\":1}", "{}", 2, ConfigWrite::bad_flags, "{\"a\":1}"},
        {nullptr, "\"text\"", kConfigReplace, ConfigWrite::not_object, nullptr},
    };
    for (const Case& c : cases) {
        ConfigStore store;
        if (c.stored) {
            // The stored section is set up with a replace, so each case tests only its own flags.
            ASSERT_EQ(store.write("p", c.stored, kConfigReplace), ConfigWrite::stored);
        }
        EXPECT_EQ(store.write("p", c.text, c.flags), c.result) << c.text;
        // A section that was never stored comes back as an empty optional, not as an empty object.
        auto after = store.section("p");
        if (c.after) {
            EXPECT_EQ(after, std::optional<std::string>(c.after)) << c.text;
        } else {
            EXPECT_FALSE(after) << c.text;
        }
    }
}

TEST(ConfigStore, PersistsSectionsInAPrivateFile) {
    TempDir dir;
    std::string path = dir.path() + "/config.json";
    {
        ConfigStore store(path);
        ASSERT_TRUE(store.load(nullptr));
        ASSERT_EQ(store.write("one", "{\"x\":\"\\u00e9\"}", kConfigReplace), ConfigWrite::stored);
        ASSERT_EQ(store.write("two", "{\"y\":[1,2]}", kConfigReplace), ConfigWrite::stored);
    }
    // The store has gone out of scope here, so the file was saved by the writes themselves and not
    // at destruction alone.
    EXPECT_EQ(mode_of(path), 0600);
    ConfigStore again(path);
    std::string error;
    ASSERT_TRUE(again.load(&error)) << error;
    EXPECT_EQ(again.section("one"), std::optional<std::string>("{\"x\":\"\xC3\xA9\"}"));
    EXPECT_EQ(again.section("two"), std::optional<std::string>("{\"y\":[1,2]}"));

    // Valid JSON that is not an object makes the whole file fail to load.
    std::ofstream(path) << "[]";
    ConfigStore broken(path);
    EXPECT_FALSE(broken.load(&error));
}

TEST(ConfigStore, AFileItCouldNotReadIsNeverOverwritten) {
    struct Case {
        const char* content;
        int mode;
    };
    const Case cases[] = {
        {"{\"one\":{\"a\":1},\"two\":{\"b\":2}", 0600},  // a hand edit that lost its last brace
        {"{\"one\":{\"a\":1}}", 0644},                   // readable by others: refused
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string path = dir.path() + "/config.json";
        std::ofstream(path) << c.content;
        ::chmod(path.c_str(), static_cast<mode_t>(c.mode));
        ConfigStore store(path);
        std::string error;
        EXPECT_FALSE(store.load(&error)) << c.content;
        EXPECT_FALSE(store.section("one")) << c.content;  // nothing half-read
        // After a failed load every save is refused and the new section is not kept in memory
        // either, so nothing can replace the file the store could not read.
        EXPECT_EQ(store.write("p", "{\"x\":1}", kConfigReplace), ConfigWrite::save_failed) << c.content;
        EXPECT_THAT(store.last_save_error(), HasSubstr(path)) << c.content;
        EXPECT_FALSE(store.section("p")) << c.content;
        EXPECT_EQ(read_file(path), c.content);
        // Checks on the text a caller passes still run first, so a bad write reports its own fault
        // rather than save_failed.
        EXPECT_EQ(store.write("p", "[1]", kConfigReplace), ConfigWrite::not_object);  // callers' faults still show
    }
}

// A section that is no object is its own plug-in's loss only: the others are
// read and saved, and it is written back as it stands until its plug-in
// writes a section of its own.
TEST(ConfigStore, ASectionThatIsNoObjectIsKeptAsItStands) {
    TempDir dir;
    const std::string path = dir.path() + "/config.json";
    // The file is made private so that only the section "two", whose value is not an object, is at
    // fault.
    std::ofstream(path) << "{\"one\":{\"a\":1},\"two\":3}";
    ::chmod(path.c_str(), 0600);
    ConfigStore store(path);
    std::string error;
    ASSERT_TRUE(store.load(&error)) << error;
    EXPECT_EQ(store.section("one"), "{\"a\":1}");
    // A section that is not an object is hidden from readers, yet it is still written back
    // unchanged on every save.
    EXPECT_FALSE(store.section("two"));
    ASSERT_EQ(store.write("p", "{\"x\":1}", kConfigReplace), ConfigWrite::stored);
    EXPECT_EQ(nlohmann::json::parse(read_file(path)),
              nlohmann::json::parse("{\"one\":{\"a\":1},\"two\":3,\"p\":{\"x\":1}}"));
    // Merging into a section that is not an object stores the new object in place of the old
    // value.
    ASSERT_EQ(store.write("two", "{\"b\":2}", kConfigMerge), ConfigWrite::stored);
    EXPECT_EQ(store.section("two"), "{\"b\":2}");
    EXPECT_EQ(nlohmann::json::parse(read_file(path))["two"], nlohmann::json::parse("{\"b\":2}"));
}

TEST(ConfigStore, SaysWhereTheTextStopsBeingJson) {
    struct Case {
        const char* content;
        const char* says;  // after the path
    };
    const Case cases[] = {
        {"{\"one\": {\"a\": 1},\n}\n",
         " is not valid JSON: line 2, column 1: syntax error while parsing object key - unexpected '}'; expected "
         "string literal"},
        {"",
         " is not valid JSON: line 1, column 1: syntax error while parsing value - unexpected end of input; "
         "expected '[', '{', or a literal"},
        {"{\n  \"one\": {\"a\": tru}\n}",
         " is not valid JSON: line 2, column 19: syntax error while parsing value - invalid literal; last read: "
         "'\"a\": tru}'"},
        // Valid JSON of another shape keeps its own account.
        {"[1, 2]", " is not a JSON object"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.path() + "/config.json";
        std::ofstream(path) << c.content;
        ::chmod(path.c_str(), 0600);
        ConfigStore store(path);
        std::string error;
        EXPECT_FALSE(store.load(&error)) << c.content;
        // The message is the path followed by what went wrong; parse errors give the line and
        // column where the text stops being JSON.
        EXPECT_EQ(error, path + c.says);
    }
}

TEST(ConfigStore, AFailedSaveKeepsTheOldSection) {
    TempDir dir;
    // The folder does not exist, so the save cannot create the file; the section is then not kept,
    // and the reason can be read back.
    ConfigStore store(dir.path() + "/missing-folder/config.json");
    EXPECT_EQ(store.write("p", "{\"a\":1}", kConfigReplace), ConfigWrite::save_failed);
    EXPECT_FALSE(store.section("p"));
    EXPECT_THAT(store.last_save_error(), HasSubstr("cannot create"));
}

// A configuration file others may read is said once, at start, with what that
// means and how to make it private; the writes it then refuses add nothing. A
// save that fails for another reason is still an error line of the log.
TEST(ConfigStore, AFileOpenToOthersIsSaidOnceAtStartAndAFailedSaveStillIs) {
    struct Case {
        const char* name;
        int mode;                    // of config.json, made before the host starts
        bool profile_gone;           // the profile folder removed once the host runs
        const char* problem_after;   // after "configuration: <path>", or null for no start-up problem
        const char* error_starting;  // the host's error line for the write, or null for none
    };
    // The start-up problem ends with the chmod fix and the path quoted in single quotes; the
    // profile folder's name contains a space, which the quoting has to cover.
    const Case cases[] = {
        {"open to others", 0644, false,
         " is not a private file of this user (expected mode 0600): every section in it is ignored and nothing "
         "will be saved to it; to use it: chmod 600 ",
         nullptr},
        {"private, its folder gone", 0600, true, nullptr,
         "cannot save the configuration of devhost_probe: cannot create "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string profile = dir.path() + "/my profile";
        // The section is written before the host starts, so the host reads the file, with its
        // mode, while it starts.
        const std::string config = dir.write("my profile/config.json", "{\"devhost_probe\":{\"a\":1}}");
        ASSERT_EQ(::chmod(config.c_str(), static_cast<mode_t>(c.mode)), 0);
        HostOptions options;
        options.profile_dir = profile;
        options.gl = false;
        Host host(service_catalogue(), options);
        if (c.problem_after) {
            EXPECT_THAT(host.profile().problems(),
                        ElementsAre("configuration: " + config + c.problem_after + "'" + config + "'"));
        } else {
            EXPECT_THAT(host.profile().problems(), ::testing::IsEmpty());
        }
        Plugin* probe = host.roster().load(KELVANE_PLUGIN_DIR "/devhost_probe.so");
        ASSERT_NE(probe, nullptr);
        // Removing the folder after start makes the probe's later save fail for a reason other
        // than the file's mode.
        if (c.profile_gone) kelvane::test_support::remove_tree(profile);
        // The probe's command writes its configuration section; with a refused file this is
        // expected to add no error line, and with a missing folder exactly one.
        ASSERT_TRUE(host.calls().run_command("devhost_probe.write_config"));
        host.roster().unload(*probe);
        std::vector<std::string> errors;
        for (const LogLine& l : host.service<LogBook>().lines()) {
            // Only error lines count here; the start-up problem and any other lines are not
            // errors.
            if (l.level == LogLevel::error) errors.push_back(l.message);
        }
        if (c.error_starting) {
            EXPECT_THAT(errors, ElementsAre(StartsWith(c.error_starting)));
        } else {
            EXPECT_THAT(errors, ::testing::IsEmpty());
            // A refused file is left exactly as it was made.
            EXPECT_EQ(read_file(config), "{\"devhost_probe\":{\"a\":1}}");
        }
        // A failed save is logged as an error line but never counted as a plug-in fault.
        EXPECT_EQ(host.faults().count(), 0u);
    }
}

// A vault file others may read is refused like a configuration file, and
// said at start with what follows and how to make it private.
TEST(Vault, AFileOpenToOthersIsSaidAtStartWithTheFix) {
    TempDir dir;
    const std::string vault = dir.write("my profile/vault.json", "{\"entries\":[]}");
    ASSERT_EQ(::chmod(vault.c_str(), 0644), 0);
    HostOptions options;
    options.profile_dir = dir.path() + "/my profile";
    options.gl = false;
    Host host(service_catalogue(), options);
    // The problem names the vault file, what follows from its mode and the chmod command, with the
    // path in single quotes.
    EXPECT_THAT(host.profile().problems(),
                ElementsAre("vault: " + vault +
                            " is not a private file of this user (expected mode 0600): no secret in it can be read "
                            "and none will be kept; to use it: chmod 600 '" +
                            vault + "'"));
    // A plug-in gets the reason and the fix, to pass on where the person looks.
    EXPECT_EQ(host.service<Vault>().has("ns", "k").error,
              "vault unavailable: " + vault +
                  " is not a private file of this user (expected mode 0600); to use it: chmod 600 '" + vault + "'");
}

// A plug-in learns from the vault's one entry of the host's own whether its
// secrets outlast the run; the entry cannot be changed.
TEST(Vault, SaysWhenItIsKeptOnlyInMemory) {
    TempDir dir;
    Vault memory;
    Vault file(dir.path() + "/vault.json");
    ASSERT_TRUE(file.load(nullptr));
    // A vault with no file reports the host entry as present with the value "1"; a vault backed by
    // a file reports it absent.
    EXPECT_EQ(memory.has(kelvane::kHostVaultNamespace, kelvane::kVaultKeptInMemoryKey).code, 1);
    EXPECT_EQ(memory.get(kelvane::kHostVaultNamespace, kelvane::kVaultKeptInMemoryKey).value, "1");
    EXPECT_EQ(file.has(kelvane::kHostVaultNamespace, kelvane::kVaultKeptInMemoryKey).code, 0);
    EXPECT_EQ(file.get(kelvane::kHostVaultNamespace, kelvane::kVaultKeptInMemoryKey).code, 0);
    for (Vault* v : {&memory, &file}) {
        // Set and remove on the host's entry both fail with -1, whether or not the entry is
        // present.
        EXPECT_EQ(v->set(kelvane::kHostVaultNamespace, kelvane::kVaultKeptInMemoryKey, "0").code, -1);
        EXPECT_EQ(v->remove(kelvane::kHostVaultNamespace, kelvane::kVaultKeptInMemoryKey).code, -1);
        // The host's entry is not counted among the stored entries.
        EXPECT_EQ(v->size(), 0u);
    }
    EXPECT_EQ(memory.has(kelvane::kHostVaultNamespace, kelvane::kVaultKeptInMemoryKey).code, 1);
}

// Codes: 1 means found or done, 0 means absent, and -1, tested elsewhere, means an error.
TEST(Vault, AnswersWithTheAgreedCodes) {
    Vault v;
    EXPECT_EQ(v.has("ns", "k").code, 0);
    EXPECT_EQ(v.get("ns", "k").code, 0);
    EXPECT_EQ(v.remove("ns", "k").code, 0);
    EXPECT_EQ(v.set("ns", "k", "secret").code, 1);
    EXPECT_EQ(v.has("ns", "k").code, 1);
    EXPECT_EQ(v.has("other", "k").code, 0);  // namespaces are separate
    VaultResult got = v.get("ns", "k");
    EXPECT_EQ(got.code, 1);
    EXPECT_EQ(got.value, "secret");
    EXPECT_EQ(v.remove("ns", "k").code, 1);
    EXPECT_EQ(v.has("ns", "k").code, 0);
}

TEST(Vault, InjectedResultsOverrideEachOperation) {
    struct Case {
        VaultOp op;
        VaultForce how;
        int32_t code;
    };
    // A forced error gives -1 for each operation; a forced absent gives 0 except for set, which
    // has no "absent" answer and returns -1.
    const Case cases[] = {
        {VaultOp::set, VaultForce::error, -1},    {VaultOp::set, VaultForce::absent, -1},
        {VaultOp::get, VaultForce::error, -1},    {VaultOp::get, VaultForce::absent, 0},
        {VaultOp::has, VaultForce::error, -1},    {VaultOp::has, VaultForce::absent, 0},
        {VaultOp::remove, VaultForce::error, -1}, {VaultOp::remove, VaultForce::absent, 0},
    };
    for (const Case& c : cases) {
        Vault v;
        ASSERT_EQ(v.set("ns", "k", "s").code, 1);
        v.force(c.op, c.how);
        // Runs only the operation whose result was forced.
        VaultResult r = c.op == VaultOp::set   ? v.set("ns", "k", "new")
                        : c.op == VaultOp::get ? v.get("ns", "k")
                        : c.op == VaultOp::has ? v.has("ns", "k")
                                               : v.remove("ns", "k");
        EXPECT_EQ(r.code, c.code);
        if (c.code == -1) {
            EXPECT_FALSE(r.error.empty());
        }
        // peek reads the stored value without the forced result, showing the forced call changed
        // nothing.
        EXPECT_EQ(v.peek("ns", "k"), std::optional<std::string>("s"));  // nothing changed underneath
        v.clear_forced();
        // After clear_forced the real value is found again.
        EXPECT_EQ(v.get("ns", "k").code, 1);
    }
}

TEST(Vault, FileIsPrivateAndKeepsAnyBytes) {
    TempDir dir;
    std::string path = dir.path() + "/vault.json";
    // The value holds quotes, backslashes, control bytes and bytes that are not UTF-8, so the file
    // has to keep arbitrary bytes.
    const std::string odd = std::string("quote\" back\\slash \x01\x7f \xff\xfe end");
    {
        Vault v(path);
        ASSERT_TRUE(v.load(nullptr));
        ASSERT_EQ(v.set("plugin/x", "token", odd).code, 1);
        // An entry set and then removed must be gone after the file is read again.
        ASSERT_EQ(v.set("plugin/x", "gone", "soon").code, 1);
        ASSERT_EQ(v.remove("plugin/x", "gone").code, 1);
    }
    EXPECT_EQ(mode_of(path), 0600);
    std::string raw = read_file(path);
    // Absence of the text "quote" shows the value is not stored as plain text; the test shows
    // nothing more about how it is written.
    EXPECT_EQ(raw.find("quote"), std::string::npos);  // values are not written as plain text
    Vault again(path);
    ASSERT_TRUE(again.load(nullptr));
    EXPECT_EQ(again.peek("plugin/x", "token"), std::optional<std::string>(odd));
    EXPECT_FALSE(again.peek("plugin/x", "gone"));
}

TEST(Vault, RefusesAFileOthersCanRead) {
    TempDir dir;
    std::string path = dir.path() + "/vault.json";
    std::ofstream(path) << "{\"version\":1,\"entries\":[]}";
    ::chmod(path.c_str(), 0644);
    Vault v(path);
    std::string error;
    EXPECT_FALSE(v.load(&error));
    EXPECT_THAT(error, HasSubstr("0600"));
    // After a refused load every operation fails with -1 rather than answering absent.
    VaultResult r = v.get("ns", "k");
    EXPECT_EQ(r.code, -1);
    EXPECT_THAT(r.error, HasSubstr("vault unavailable"));
    EXPECT_EQ(v.set("ns", "k", "v").code, -1);
}

TEST(LogBook, FileLinesCarryLevelMarkersAndStayOneLineEach) {
    TempDir dir;
    std::string path = dir.path() + "/kelvane.log";
    {
        LogBook log(path);
        log.add(LogLevel::info, "alpha", "started", "alpha");
        log.add(LogLevel::warn, "alpha", "two\nlines", "alpha");
        log.add(LogLevel::error, "beta", "broke", "beta");
    }
    std::string text = read_file(path);
    std::vector<std::string> lines;
    // Splits the file at each newline, so a line that held a raw newline would show up as an extra
    // entry.
    for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
        lines.push_back(text.substr(at, nl - at));
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_THAT(lines[0], HasSubstr(" INFO [alpha] started"));
    // The embedded newline is written as a backslash followed by n, keeping one record per file
    // line.
    EXPECT_THAT(lines[1], HasSubstr(" WARN [alpha] two\\nlines"));
    EXPECT_THAT(lines[2], HasSubstr(" ERROR [beta] broke"));
}

TEST(LogBook, KeepsTheLatestLinesInMemoryAndCountsTheRestWhileTheFileKeepsAll) {
    TempDir dir;
    std::string path = dir.path() + "/kelvane.log";
    // The second argument caps the lines kept in memory at 3, and notifications are capped alike.
    LogBook log(path, 3);
    for (int i = 1; i <= 5; ++i) {
        log.add(LogLevel::info, "alpha", "line " + std::to_string(i), "alpha");
        log.add_notification(Notification{"alpha", "note " + std::to_string(i), "", "info", 0, 0});
    }
    std::vector<std::string> kept;
    std::vector<uint64_t> numbers;
    for (const LogLine& l : log.lines()) {
        kept.push_back(l.message);
        numbers.push_back(l.seq);
    }
    EXPECT_THAT(kept, ElementsAre("line 3", "line 4", "line 5"));
    // Sequence numbers keep counting across dropped lines, so the kept lines are numbered 3 to 5,
    // not 1 to 3.
    EXPECT_THAT(numbers, ElementsAre(3u, 4u, 5u));
    EXPECT_EQ(log.dropped_lines(), 2u);
    EXPECT_FALSE(log.contains("alpha", "line 1"));
    EXPECT_TRUE(log.contains("alpha", "line 4"));
    std::vector<std::string> titles;
    for (const Notification& n : log.notifications()) titles.push_back(n.title);
    EXPECT_THAT(titles, ElementsAre("note 3", "note 4", "note 5"));
    EXPECT_EQ(log.dropped_notifications(), 2u);
    EXPECT_THAT(log.dump(),
                ElementsAre("file " + path, "3 line(s) (2 earlier dropped)", "3 notification(s) (2 earlier dropped)"));
    const std::string text = read_file(path);
    // The file still holds all five lines, dropped or not.
    for (int i = 1; i <= 5; ++i) EXPECT_THAT(text, HasSubstr("[alpha] line " + std::to_string(i) + "\n"));
}

// Bytes bound the book as lines do: the oldest go once the texts kept would
// pass the bound, and a text too long to keep whole is kept cut, saying how
// long it was, while the file gets it whole.
TEST(LogBook, KeepsWithinItsBytesAndCutsALongTextOnlyInMemory) {
    TempDir dir;
    const std::string path = dir.path() + "/kelvane.log";
    // The third argument bounds the kept bytes at three cut texts plus some room each, so a fourth
    // long line forces the oldest out.
    LogBook log(path, 100, 3 * (LogBook::kMaxKeptTextBytes + 64));
    // Each full text is a digit, the two bytes of é and kMaxKeptTextBytes x's; the marker's byte
    // count is that total.
    const std::string long_text = "\xc3\xa9" + std::string(LogBook::kMaxKeptTextBytes, 'x');  // starts with é
    for (int i = 1; i <= 4; ++i) log.add(LogLevel::info, "a", std::to_string(i) + long_text, "a");
    std::vector<std::string> heads;
    for (const LogLine& l : log.lines()) {
        heads.push_back(l.message.substr(0, 3));
        // Each kept text is cut to kMaxKeptTextBytes bytes and the marker is appended; the cut
        // falls among the x's because the text starts with only three bytes of digit and é.
        EXPECT_EQ(l.message.size(), LogBook::kMaxKeptTextBytes + std::string(" [cut: 65539 bytes in all]").size());
        EXPECT_THAT(l.message, EndsWith("x [cut: 65539 bytes in all]"));
    }
    EXPECT_THAT(heads, ElementsAre("2\xc3\xa9", "3\xc3\xa9", "4\xc3\xa9"));
    EXPECT_EQ(log.dropped_lines(), 1u);
    EXPECT_LE(log.kept_line_bytes(), 3 * (LogBook::kMaxKeptTextBytes + 64));
    // A cut never splits a character.
    log.add(LogLevel::info, "a", std::string(LogBook::kMaxKeptTextBytes - 1, 'y') + "\xc3\xa9", "a");
    EXPECT_THAT(log.lines().back().message, StartsWith(std::string(LogBook::kMaxKeptTextBytes - 1, 'y') + " [cut: "));
    // The file keeps the fourth text whole, with no marker.
    EXPECT_THAT(read_file(path), HasSubstr("[a] 4" + long_text + "\n"));
}

TEST(LogBook, TheLogListingSaysHowManyLinesWereDropped) {
    HostOptions options;
    options.gl = false;
    options.echo_faults = false;
    // A capacity of 2 for four warnings gives two dropped lines, which the listing reports first.
    options.log_capacity = 2;
    Host host(service_catalogue(), options);
    for (int i = 1; i <= 4; ++i)
        host.service<LogBook>().add(LogLevel::warn, "beta", "warned " + std::to_string(i), "beta");
    std::ostringstream out, err;
    CliSession session(host, FrameTiming{}, out, err);
    session.execute(CliCommand{"log", {}, false});
    session.execute(CliCommand{"notifications", {}, false});
    EXPECT_THAT(out.str(), StartsWith("(2 earlier log lines dropped; the latest 2 are kept)\n"));
    EXPECT_THAT(out.str(), HasSubstr("WARN [beta] warned 3\n"));
    // The listing ends the log and then says there are no notifications.
    EXPECT_THAT(out.str(), HasSubstr("WARN [beta] warned 4\n(no notifications)\n"));
    EXPECT_EQ(err.str(), "");
}

// The smallest record the handle table can hold: an id and an owner.
struct Counted {
    uint32_t id = 0;
    Plugin* owner = nullptr;
};

TEST(HandleTable, TellsRemovedIdsFromMadeUpOnesWithoutRememberingThem) {
    HandleTable<Counted, uint32_t> table;
    std::vector<uint32_t> removed;
    for (int i = 0; i < 10000; ++i) {
        // Ids are handed out by the table; one record in every hundred is kept, so 9,900 are
        // removed.
        const uint32_t id = table.add(nullptr).id;
        if (i % 100 != 0) {
            ASSERT_TRUE(table.remove(id));
            removed.push_back(id);
        }
    }
    EXPECT_EQ(table.size(), 100u);
    // Removed ids the table chose are told apart without keeping a list of them.
    EXPECT_EQ(table.remembered_removals(), 0u);  // nothing grows with the records that came and went
    for (uint32_t id : removed) ASSERT_TRUE(table.was_removed(id)) << id;
    EXPECT_FALSE(table.was_removed(1));  // live
    EXPECT_FALSE(table.was_removed(0));  // below the first id: never given out
    // 10,000 ids were handed out, so this one has not been given yet and cannot count as removed.
    EXPECT_FALSE(table.was_removed(10001));
    // Removing an id twice fails.
    EXPECT_FALSE(table.remove(removed.front()));

    // Ids the caller chose (the vault's addresses) are remembered until added again.
    HandleTable<Counted, uint32_t> chosen;
    // An id the caller chose cannot be judged from the table's own count, so its removal is
    // remembered, and forgotten once the id is added again.
    chosen.add_as(0xBEEF, nullptr);
    EXPECT_FALSE(chosen.was_removed(0xBEEF));
    ASSERT_TRUE(chosen.remove(0xBEEF));
    EXPECT_TRUE(chosen.was_removed(0xBEEF));
    EXPECT_EQ(chosen.remembered_removals(), 1u);
    chosen.add_as(0xBEEF, nullptr);
    EXPECT_FALSE(chosen.was_removed(0xBEEF));
    EXPECT_EQ(chosen.remembered_removals(), 0u);
}

TEST(KeyChord, ReadsModifiersAndKeysInAnySpelling) {
    struct Case {
        const char* text;
        const char* spelled;  // null: not a chord
        int32_t key;
    };
    // Modifier order and case do not matter; the spelling is always Ctrl before Shift; a number of
    // two or more digits is a raw key code, while a single digit is that character; a code that
    // has a spelling of its own is spelled that way.
    const Case cases[] = {
        {"Ctrl+Shift+F", "Ctrl+Shift+F", 'F'},
        {"shift+ctrl+f", "Ctrl+Shift+F", 'F'},
        {"Ctrl+Shift+]", "Ctrl+Shift+]", ']'},
        {"Ctrl+Shift+;", "Ctrl+Shift+;", ';'},
        {"Alt+Enter", "Alt+Enter", 257},
        {"Escape", "Escape", 256},
        {"Esc", "Escape", 256},
        {"F12", "F12", 301},
        {"/", "/", '/'},
        {"Super+Space", "Super+Space", 32},
        // Raw codes of characters without a key of their own keep their number.
        {"64", "64", 64},
        {"Ctrl+97", "Ctrl+97", 97},
        {"127", "127", 127},
        {"05", "05", 5},
        {"5", "5", '5'},
        {"65", "A", 'A'},
        {"Ctrl+", nullptr, 0},
        {"", nullptr, 0},
        {"Hyper+A", nullptr, 0},
        {"Ctrl+Shift", nullptr, 0},
        {"Ctrl+Shift+FF", nullptr, 0},
        {"Ctrl+~", nullptr, 0},
    };
    for (const Case& c : cases) {
        auto chord = parse_key_chord(c.text);
        if (!c.spelled) {
            EXPECT_FALSE(chord) << c.text;
            continue;
        }
        ASSERT_TRUE(chord) << c.text;
        EXPECT_EQ(chord->key, c.key) << c.text;
        // The printed spelling is the canonical one, not the text as typed.
        EXPECT_EQ(format_key_chord(*chord), c.spelled);
        // The spelling reads back as the same chord.
        const auto again = parse_key_chord(format_key_chord(*chord));
        ASSERT_TRUE(again) << c.text;
        EXPECT_EQ(again->key, chord->key) << c.text;
        EXPECT_EQ(again->mods, chord->mods) << c.text;
    }
}

TEST(CommandRegistry, BindsAChordToOneCommandOnly) {
    CommandRegistry r;
    ASSERT_TRUE(r.add(Command{"a.one", "", nullptr, nullptr, nullptr, {}}));
    ASSERT_TRUE(r.add(Command{"a.two", "", nullptr, nullptr, nullptr, {}}));
    // A second command with an id already in use is refused.
    EXPECT_FALSE(r.add(Command{"a.one", "", nullptr, nullptr, nullptr, {}}));
    EXPECT_EQ(r.bind("Ctrl+K", "a.one"), BindResult::bound);
    // Chords compare without regard to case, so "ctrl+k" is the chord already bound to a.one.
    EXPECT_EQ(r.bind("ctrl+k", "a.two"), BindResult::chord_taken);
    // Binding a chord again to the command that already holds it succeeds.
    EXPECT_EQ(r.bind("Ctrl+K", "a.one"), BindResult::bound);
    EXPECT_EQ(r.bind("Ctrl+J", "a.three"), BindResult::unknown_command);
    EXPECT_EQ(r.bind("Ctrl+", "a.one"), BindResult::bad_chord);
    // Lookup reads "Control" as the same modifier as "Ctrl".
    ASSERT_NE(r.find_by_chord("Control+K"), nullptr);
    EXPECT_EQ(r.find_by_chord("Control+K")->id, "a.one");
}

}  // namespace
}  // namespace kelvane::devhost::testing
