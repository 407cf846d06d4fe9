#include "rivulo/playback/ytdlp_locator.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin_support/state_json.h"
#include "tests/rivulo/support/rivulo_host.h"
#include "tests/rivulo/support/test_files.h"

namespace {

using namespace kelvane::plugin::rivulo;
using namespace kelvane::plugin::rivulo::testing;
namespace fs = std::filesystem;

const std::string kInstall =
    ". Install yt-dlp from https://github.com/yt-dlp/yt-dlp#installation or set \"yt_dlp_path\" in rivulo plugin "
    "config.";

std::string own_dir() {
    return fs::read_symlink("/proc/self/exe").parent_path().string();
}

class LocatorTest : public RivuloHostTest {
protected:
    void TearDown() override {
        for (const ProcessInfo& p : own_children()) ADD_FAILURE() << "child left: " << p.pid << " " << p.cmdline;
        RivuloHostTest::TearDown();
    }
    // A fake yt-dlp answering --version.
    std::string fake(const TempDir& dir, const std::string& out = "2023.03.04\n", int code = 0,
                     const std::string& extra = {}) {
        return write_fake_ytdlp(dir, "yt-dlp", out, "", code, extra);
    }
    TempDir dir_;
};

TEST_F(LocatorTest, ConfiguredPathComesFirstAndIsProbed) {
    const std::string path = fake(dir_);
    TempDir on_path;
    fake(on_path);
    ScopedEnv env("PATH", on_path.path().c_str());
    set_config("{\"yt_dlp_path\":\"" + path + "\"}");

    const YtDlpDiscovery d = locate_ytdlp(rivulo_host());
    EXPECT_TRUE(d.found);
    EXPECT_EQ(d.path, path);
    EXPECT_EQ(d.source, YtDlpSource::config);
    EXPECT_EQ(d.version, "2023.03.04");
    EXPECT_EQ(d.message, "");
    EXPECT_GT(d.probe_ms, 0.0);
    EXPECT_EQ(read_file(dir_.file("yt-dlp.args")), "--version\n");
    EXPECT_EQ(rivulo_log(), (std::vector<std::string>{"INFO yt-dlp discovery: checking config path: " + path,
                                                      "INFO yt-dlp discovery: probing " + path + " (source: config)"}));
}

TEST_F(LocatorTest, MissingConfiguredPathWarnsAndFallsThroughToPath) {
    TempDir empty, not_runnable;
    not_runnable.write("yt-dlp", "not a program");  // exists, but may not be run: passed over
    const std::string found = fake(dir_);
    const std::string path_var = "::" + empty.path() + ":" + not_runnable.path() + ":" + dir_.path() + "/";
    ScopedEnv env("PATH", path_var.c_str());
    set_config(R"({"yt_dlp_path":"/nonexistent/yt-dlp"})");

    const YtDlpDiscovery d = locate_ytdlp(rivulo_host());
    EXPECT_TRUE(d.found) << d.message;
    EXPECT_EQ(d.source, YtDlpSource::path);
    EXPECT_EQ(d.path, found);  // no doubled separator after "dir/"
    const std::string bundled = own_dir() + "/yt-dlp";
    EXPECT_EQ(rivulo_log(),
              (std::vector<std::string>{"INFO yt-dlp discovery: checking config path: /nonexistent/yt-dlp",
                                        "WARN yt-dlp config path set but file not found: /nonexistent/yt-dlp",
                                        "INFO yt-dlp discovery: checking bundled path: " + bundled,
                                        "INFO yt-dlp discovery: searching PATH",
                                        "INFO yt-dlp discovery: probing " + found + " (source: PATH)"}));
}

TEST_F(LocatorTest, NothingFoundListsEveryPlaceChecked) {
    const std::string bundled = own_dir() + "/yt-dlp";
    {
        ScopedEnv env("PATH", nullptr);
        const YtDlpDiscovery d = locate_ytdlp(rivulo_host());
        EXPECT_FALSE(d.found);
        EXPECT_EQ(d.source, YtDlpSource::none);
        EXPECT_EQ(d.path, "");
        EXPECT_EQ(d.probe_ms, 0.0);
        EXPECT_EQ(d.message,
                  "yt-dlp not found. Checked: config path (not set), compile-time path (not configured), "
                  "bundled (" +
                      bundled + " -- not found), PATH (not found)" + kInstall);
        EXPECT_EQ(ytdlp_missing_advice(d),
                  "yt-dlp not found: install yt-dlp or set \"yt_dlp_path\" in rivulo's configuration");
    }
    set_config(R"({"yt_dlp_path":"/nonexistent/x"})");
    ScopedEnv env("PATH", ":");
    const YtDlpDiscovery d = locate_ytdlp(rivulo_host());
    EXPECT_EQ(d.message,
              "yt-dlp not found. Checked: config path (/nonexistent/x -- not found), compile-time path "
              "(not configured), bundled (" +
                  bundled + " -- not found), PATH (not found)" + kInstall);
}

TEST_F(LocatorTest, AConfiguredFolderIsNamedAsAFolderNotProbed) {
    ScopedEnv env("PATH", ":");
    set_config(kelvane::StateJsonWriter().add_string("yt_dlp_path", dir_.path()).finish());
    const YtDlpDiscovery d = locate_ytdlp(rivulo_host());
    EXPECT_FALSE(d.found);
    EXPECT_EQ(d.path, "");
    EXPECT_EQ(d.config_problem, "\"yt_dlp_path\" in the \"rivulo\" section of config.json names " + dir_.path() +
                                    ", which is a folder, not the yt-dlp program");
    EXPECT_EQ(ytdlp_missing_advice(d).find("posix_spawn"), std::string::npos);
}

// A configured file that cannot run is told apart by what it holds: a script
// or a program only lacks the right to run; anything else is no program.
TEST_F(LocatorTest, AConfiguredFileThatCannotRunGetsAdviceForWhatItHolds) {
    ScopedEnv env("PATH", ":");
    struct Case {
        const char* file;
        const char* bytes;
        const char* problem;
    };
    const Case cases[] = {
        {"script", "#!/bin/sh\necho 2023.03.04\n", "cannot be run (it is not executable: chmod +x it)"},
        {"program",
         "\x7f"
         "ELF\x02\x01\x01",
         "cannot be run (it is not executable: chmod +x it)"},
        {"words", "root:x:0:0:root:/root:/bin/bash\n", "is not a program (neither a script nor an executable file)"},
        {"empty", "", "is not a program (neither a script nor an executable file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir_.write(c.file, c.bytes);
        set_config(kelvane::StateJsonWriter().add_string("yt_dlp_path", path).finish());
        const YtDlpDiscovery d = locate_ytdlp(rivulo_host());
        EXPECT_FALSE(d.found);
        EXPECT_EQ(d.config_problem,
                  "\"yt_dlp_path\" in the \"rivulo\" section of config.json names " + path + ", which " + c.problem);
    }
}

TEST_F(LocatorTest, ProbeFailuresKeepThePathAndSource) {
    ScopedEnv env("PATH", nullptr);
    struct Case {
        const char* name;
        std::string configured;
        std::string want_message_tail;
        std::string want_cause;  // what the person reads of it
    };
    TempDir bad_exit, hang;
    const std::string failing = fake(bad_exit, "oops\nsecond line\n", 255);
    const Case cases[] = {
        // exit(-1) as a POSIX parent sees it.
        {"exit -1", failing, "yt-dlp --version exited with code 255",
         "\"" + failing + " --version\" ended with code 255, printing \"oops\""},
        {"hang", fake(hang, "", 0, "sleep " + unique_sleep_seconds()), "yt-dlp --version timed out after 3 seconds",
         "yt-dlp --version timed out after 3 seconds"},
        {"hang, shorter limit", hang.file("yt-dlp"), "yt-dlp --version timed out after 1500 ms",
         "yt-dlp --version timed out after 1500 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_config(kelvane::StateJsonWriter().add_string("yt_dlp_path", c.configured).finish());
        const bool shorter = std::string(c.name) == "hang, shorter limit";
        const YtDlpDiscovery d = shorter ? locate_ytdlp(rivulo_host(), 1500) : locate_ytdlp(rivulo_host());
        EXPECT_FALSE(d.found);
        EXPECT_EQ(d.path, c.configured);
        EXPECT_EQ(d.source, YtDlpSource::config);
        EXPECT_EQ(d.version, "");
        EXPECT_EQ(d.message, "yt-dlp found at " + c.configured + " but probe failed: " + c.want_message_tail);
        // The configuration chose it: the configuration is what to mend.
        EXPECT_EQ(ytdlp_missing_advice(d),
                  "yt-dlp not usable: \"yt_dlp_path\" in the \"rivulo\" section of "
                  "config.json names " +
                      c.configured + ", which is not yt-dlp or does not work: " + c.want_cause +
                      ". It is ignored, as any unusable \"yt_dlp_path\" is, and no other yt-dlp was found (next to "
                      "the plug-in, or on PATH). Set \"yt_dlp_path\" to the yt-dlp program, or install yt-dlp");
        EXPECT_EQ(ytdlp_config_notice(d), ytdlp_missing_advice(d));
    }
    // One found on PATH that fails is that installation's to mend.
    ScopedEnv on_path("PATH", bad_exit.path().c_str());
    set_config("{}");
    const YtDlpDiscovery d = locate_ytdlp(rivulo_host());
    EXPECT_EQ(d.source, YtDlpSource::path);
    EXPECT_EQ(d.config_problem, "");
    EXPECT_EQ(ytdlp_missing_advice(d), "yt-dlp at " + failing +
                                           " does not run (yt-dlp --version exited with code 255): install a working "
                                           "yt-dlp or set \"yt_dlp_path\" in rivulo's configuration");
}

// Whatever is wrong with the configured path, the same rule: it is ignored,
// and yt-dlp is looked for as without it.
TEST_F(LocatorTest, AnUnusableConfiguredPathGivesWayToYtDlpOnPath) {
    TempDir on_path, failing_dir;
    const std::string found = fake(on_path);
    const std::string failing = fake(failing_dir, "", 1);
    const std::string folder = dir_.path();
    const std::string words = dir_.write("words", "no program\n");
    ScopedEnv env("PATH", on_path.path().c_str());
    const std::vector<std::string> configured = {
        kelvane::StateJsonWriter().add_string("yt_dlp_path", failing).finish(),
        kelvane::StateJsonWriter().add_string("yt_dlp_path", folder).finish(),
        kelvane::StateJsonWriter().add_string("yt_dlp_path", words).finish(),
        kelvane::StateJsonWriter().add_string("yt_dlp_path", "/nonexistent/yt-dlp").finish(),
        R"({"yt_dlp_path":5})",
    };
    for (const std::string& config : configured) {
        SCOPED_TRACE(config);
        set_config(config);
        const YtDlpDiscovery d = locate_ytdlp(rivulo_host());
        EXPECT_TRUE(d.found);
        EXPECT_EQ(d.path, found);
        EXPECT_EQ(d.source, YtDlpSource::path);
        EXPECT_EQ(d.version, "2023.03.04");
        ASSERT_FALSE(d.config_problem.empty());
        EXPECT_EQ(ytdlp_config_notice(d),
                  d.config_problem + ". It is ignored, as any unusable \"yt_dlp_path\" is, and yt-dlp at " + found +
                      " (PATH) is used instead. Fix \"yt_dlp_path\", or remove it to use "
                      "that one without this notice");
    }
    // The failing program's probe is named, and then the one found elsewhere.
    set_config(configured[0]);
    (void)locate_ytdlp(rivulo_host());
    const std::vector<std::string> log = rivulo_log();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "WARN yt-dlp config path " + failing +
                            " does not work (yt-dlp --version exited with code 1): looking for yt-dlp elsewhere"),
              log.end());
    EXPECT_EQ(log.back(), "INFO yt-dlp discovery: probing " + found + " (source: PATH)");

    // A yt-dlp elsewhere that does not run either is named beside the configured path.
    TempDir broken;
    const std::string broken_path = fake(broken, "", 2);
    ScopedEnv broken_env("PATH", broken.path().c_str());
    set_config(configured[0]);
    const YtDlpDiscovery d = locate_ytdlp(rivulo_host());
    EXPECT_FALSE(d.found);
    EXPECT_EQ(d.path, broken_path);
    EXPECT_NE(
        ytdlp_missing_advice(d).find(". It is ignored, as any unusable \"yt_dlp_path\" is, and yt-dlp at " +
                                     broken_path + " (PATH) does not run either (yt-dlp --version exited with code 2)"),
        std::string::npos)
        << ytdlp_missing_advice(d);
}

TEST_F(LocatorTest, VersionKeepsInnerLinesAndTrimsTheEnds) {
    ScopedEnv env("PATH", nullptr);
    const std::string path = fake(dir_, " \t2023.03.04\r\nsecond line\n\n");
    set_config(kelvane::StateJsonWriter().add_string("yt_dlp_path", path).finish());
    const YtDlpDiscovery d = locate_ytdlp(rivulo_host());
    ASSERT_TRUE(d.found) << d.message;
    EXPECT_EQ(d.version, "2023.03.04\r\nsecond line");
}

// The library finds its own folder from its own code's address and looks for
// yt-dlp there (after the configured path, before PATH).
TEST_F(LocatorTest, BundledProgramIsFoundBesideTheLoadedLibrary) {
    ScopedEnv env("PATH", nullptr);
    const std::string library = dir_.file("rivulo_fixture.so");
    fs::copy_file(RIVULO_LOCATOR_FIXTURE, library);
    const std::string program = fake(dir_);
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    using Locate = int (*)(KelvaneHost*, char*, size_t, char*, size_t);
    auto locate = reinterpret_cast<Locate>(dlsym(handle, "rivulo_fixture_locate"));
    ASSERT_NE(locate, nullptr);
    char path[512], dir[512];
    const int source = locate(rivulo_host(), path, sizeof path, dir, sizeof dir);
    dlclose(handle);
    EXPECT_EQ(std::string(dir), dir_.path());
    EXPECT_EQ(source, static_cast<int>(YtDlpSource::bundled));
    EXPECT_EQ(std::string(path), program);
}

TEST(LocatorPaths, PluginDirectoryConfigPathsAndNames) {
    EXPECT_EQ(plugin_directory(), own_dir());  // this code is linked into the test program

    TempDir dir;
    fs::create_directories(dir.file("real/tools"));
    fs::create_directory_symlink(dir.file("real"), dir.file("link"));
    struct Case {
        std::string configured;
        std::string plugin_dir;
        std::string want;
    };
    const Case cases[] = {
        {"tools/yt-dlp", "/opt/kelvane/plugins", "/opt/kelvane/plugins/tools/yt-dlp"},
        {"../bin/yt-dlp", "/opt/kelvane/plugins", "/opt/kelvane/bin/yt-dlp"},
        {"/usr/local/bin/yt-dlp", "/opt/kelvane/plugins", "/usr/local/bin/yt-dlp"},
        {"./yt-dlp", "/opt/kelvane/plugins", "/opt/kelvane/plugins/yt-dlp"},
        {"tools/yt-dlp", dir.file("link"), dir.file("real/tools/yt-dlp")},  // links of the existing part resolved
    };
    for (const Case& c : cases) EXPECT_EQ(resolve_config_path(c.configured, c.plugin_dir), c.want) << c.configured;

    EXPECT_TRUE(path_exists(dir.path()));
    EXPECT_TRUE(path_exists(dir.file("link")));
    EXPECT_FALSE(path_exists(dir.file("missing")));
    EXPECT_FALSE(path_exists(""));

    EXPECT_STREQ(ytdlp_source_name(YtDlpSource::none), "none");
    EXPECT_STREQ(ytdlp_source_name(YtDlpSource::config), "config");
    EXPECT_STREQ(ytdlp_source_name(YtDlpSource::compile_time), "compile-time");
    EXPECT_STREQ(ytdlp_source_name(YtDlpSource::bundled), "bundled");
    EXPECT_STREQ(ytdlp_source_name(YtDlpSource::path), "PATH");
    EXPECT_STREQ(ytdlp_source_name(static_cast<YtDlpSource>(9)), "unknown");

    EXPECT_EQ(trim_ascii_whitespace(" \t\r\n"), "");
    EXPECT_EQ(trim_ascii_whitespace("\n1.0 \n"), "1.0");
    EXPECT_EQ(trim_ascii_whitespace("a b"), "a b");
    EXPECT_EQ(trim_ascii_whitespace("\va\f"), "\va\f");  // only blank, tab, CR and LF
}

}  // namespace
