/*
 * Checks the platform layer's folder lookups from environment variables, home-folder expansion,
 * path joining, random bytes and the two clocks. Each lookup case sets its own variables through
 * ScopedEnv objects that live for one loop pass, so the results show which variable wins. A null
 * value and an empty one both fall through to the next choice.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "platform/app_paths.h"
#include "platform/clock.h"
#include "platform/random_source.h"
#include "tests/support/scoped_env.h"

namespace kp = kelvane::platform;

namespace {

using kelvane::test_support::ScopedEnv;

TEST(AppDataDir, PrefersAppDataThenXdgThenHome) {
    struct Case {
        const char* appdata;
        const char* xdg;
        const char* home;
        std::string want;
    };
    // With only HOME set, "/h" gives "/h/.local/share", and "/h/" gives the same, so no slash is
    // doubled; with none of the three set the result is the empty string.
    const Case cases[] = {
        {"/a", "/x", "/h", "/a"},
        {nullptr, "/x", "/h", "/x"},
        {"", "/x", "/h", "/x"},
        {nullptr, nullptr, "/h", "/h/.local/share"},
        {nullptr, nullptr, "/h/", "/h/.local/share"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        // All three variables are set for every case, null ones included, so no value is carried
        // over from the case before.
        ScopedEnv a("APPDATA", c.appdata), x("XDG_DATA_HOME", c.xdg), h("HOME", c.home);
        EXPECT_EQ(kp::app_data_dir(), c.want);
    }
}

TEST(RunningStateDir, PrefersTheRuntimeFolderThenLocalAppDataThenHome) {
    struct Case {
        const char* runtime;
        const char* local;
        const char* home;
        std::string want;
    };
    // The Windows-style local folder comes back unchanged; an empty runtime folder with no local
    // one falls back to "/h/.local/state".
    const Case cases[] = {
        {"/run/user/1000", "C:/Users/u/AppData/Local", "/h", "/run/user/1000"},
        {nullptr, "C:/Users/u/AppData/Local", "/h", "C:/Users/u/AppData/Local"},
        {"", nullptr, "/h", "/h/.local/state"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        ScopedEnv r("XDG_RUNTIME_DIR", c.runtime), l("LOCALAPPDATA", c.local), h("HOME", c.home);
        EXPECT_EQ(kp::running_state_dir(), c.want);
    }
}

// A leading "~" is the home folder; one left as it is says why, for the
// person who wrote it.
TEST(ExpandHome, ReadsALeadingTildeAsTheHomeFolderAndSaysWhenNoneIsKnown) {
    // The exact reason text that home_unknown_reason returns for a leading tilde that could not be
    // expanded.
    const std::string unknown = "~ could not be expanded because HOME is not set";
    struct Case {
        const char* home;
        const char* userprofile;
        const char* path;
        std::string want;
        std::string why_kept;
    };
    // HOME is tried before USERPROFILE, and a backslash after the tilde works as a separator,
    // giving "/h/fx". "~user" and a tilde that is not at the start are left alone and give no
    // reason, even when no home is known.
    const Case cases[] = {
        {"/h", nullptr, "~/shaders", "/h/shaders", ""},
        {"/h/", nullptr, "~/shaders", "/h/shaders", ""},
        {"/h", nullptr, "~", "/h", ""},
        {"/h", nullptr, "~/", "/h", ""},
        {"/h", "C:/Users/u", "~\\fx", "/h/fx", ""},
        {nullptr, "C:/Users/u", "~/fx", "C:/Users/u/fx", ""},
        {"", "C:/Users/u", "~", "C:/Users/u", ""},
        {"/h", nullptr, "~user/fx", "~user/fx", ""},
        {"/h", nullptr, "a/~/fx", "a/~/fx", ""},
        {"/h", nullptr, "/abs/fx", "/abs/fx", ""},
        {"/h", nullptr, "", "", ""},
        {nullptr, nullptr, "~/fx", "~/fx", unknown},
        {"", "", "~", "~", unknown},
        {nullptr, nullptr, "~user/fx", "~user/fx", ""},
        {nullptr, nullptr, "/abs/fx", "/abs/fx", ""},
    };
    for (const Case& c : cases) {
        ScopedEnv h("HOME", c.home), u("USERPROFILE", c.userprofile);
        EXPECT_EQ(kp::expand_home(c.path), c.want) << c.path;
        // The reason is empty both when the path was expanded and when there was no leading tilde
        // to expand.
        EXPECT_EQ(kp::home_unknown_reason(c.path), c.why_kept) << c.path;
    }
}

TEST(JoinPath, UsesOneForwardSlash) {
    EXPECT_EQ(kp::join_path("/a", "b"), "/a/b");
    // The slashes at the join collapse to one, and an empty side returns the other side unchanged.
    EXPECT_EQ(kp::join_path("/a/", "/b"), "/a/b");
    EXPECT_EQ(kp::join_path("/", "b"), "/b");
    EXPECT_EQ(kp::join_path("", "b"), "b");
    EXPECT_EQ(kp::join_path("a", ""), "a");
    EXPECT_EQ(kp::join_path("a", "kelvane/downloads").find('\\'), std::string::npos);
}

TEST(RandomBytes, FillsLargeAndEmptyBuffers) {
    std::array<unsigned char, 4096> a{}, b{};
    ASSERT_TRUE(kp::random_bytes(a.data(), a.size()));
    ASSERT_TRUE(kp::random_bytes(b.data(), b.size()));
    // Two 4096-byte fills that came out equal would mean the source is not random.
    EXPECT_NE(a, b);
    // A zero-length request succeeds even with a null buffer.
    EXPECT_TRUE(kp::random_bytes(nullptr, 0));
}

TEST(Clocks, MonotonicNeverGoesBackAndWallClockIsEpochMs) {
    double t0 = kp::monotonic_seconds();
    kp::sleep_ms(5);
    // The bound is 4 ms, one below the 5 ms slept, so small rounding of the clock does not fail
    // the check.
    EXPECT_GE(kp::monotonic_seconds() - t0, 0.004);
    // Any date after 2020 proves the unit is milliseconds since the epoch.
    EXPECT_GT(kp::wall_clock_ms(), 1577836800000LL);
}

}  // namespace
