/*
 * Tests cover three helpers around a yt-dlp run. build_ytdlp_args turns a ResolveRequest into an
 * argument vector, loggable_command_line joins that vector into a log string with the cookie
 * browser hidden, and classify_ytdlp_stderr maps error text to an ErrorKind. Each argument case
 * builds its expected vector from a fixed prefix, the case's own options, then "--" and the URL,
 * so option order is checked too.
 */
#include "rivulo/playback/ytdlp_invocation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kelvane::plugin::rivulo;
using Args = std::vector<std::string>;

// Only the options a request adds go in middle. The cookie option appears only when both the flag
// and a browser name are set, as the first three cases show.
TEST(YtDlpInvocation, ArgumentsEndWithTheUrlAfterADoubleDash) {
    const Args base = {"/bin/yt-dlp", "--dump-single-json", "--no-playlist", "--no-warnings", "--no-colors"};
    struct Case {
        const char* name;
        ResolveRequest request;
        Args middle;
    };
    const Case cases[] = {
        {"plain", {"https://v.example/watch?v=1", false, "", false}, {}},
        {"cookies without browser", {"https://v.example/w", true, "", false}, {}},
        {"browser without flag", {"https://v.example/w", false, "firefox", false}, {}},
        {"cookies", {"https://v.example/w", true, "firefox", false}, {"--cookies-from-browser", "firefox"}},
        {"web client", {"https://v.example/w", false, "", true}, {"--extractor-args", "youtube:player_client=web"}},
        {"both",
         {"https://v.example/w", true, "chrome", true},
         {"--cookies-from-browser", "chrome", "--extractor-args", "youtube:player_client=web"}},
        {"url that looks like an option", {"--exec=touch /tmp/pwned", false, "", false}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Args want = base;
        want.insert(want.end(), c.middle.begin(), c.middle.end());
        // The URL always follows "--", so one that begins with dashes, as in the last case, still
        // reaches yt-dlp as a positional argument and not as an option.
        want.push_back("--");
        want.push_back(c.request.url);
        EXPECT_EQ(build_ytdlp_args("/bin/yt-dlp", c.request), want);
    }
}

TEST(YtDlpInvocation, LoggedCommandLineHidesTheBrowser) {
    const Args args = build_ytdlp_args("yt-dlp", {"https://v.example/w", true, "firefox:profile", false});
    // The whole browser value, profile suffix included, becomes <redacted>. Arguments are joined
    // with single spaces and no quoting.
    EXPECT_EQ(loggable_command_line(args),
              "yt-dlp --dump-single-json --no-playlist --no-warnings --no-colors --cookies-from-browser <redacted> -- "
              "https://v.example/w");
    EXPECT_EQ(loggable_command_line({}), "");
    // A trailing --cookies-from-browser with nothing after it is left as it is, and "a b" is not
    // quoted.
    EXPECT_EQ(loggable_command_line({"a b", "--cookies-from-browser"}), "a b --cookies-from-browser");
}

TEST(YtDlpInvocation, StderrClassificationTakesTheFirstRuleThatMatches) {
    struct Case {
        const char* text;
        ErrorKind kind;
    };
    // Rules are tried in a fixed order and the first match wins, so "Sign in ... HTTP Error 429"
    // is authentication_required. Matching is case-sensitive: lowercase "http error 429" falls
    // through to resolve_failed, as does empty text.
    const Case cases[] = {
        {"ERROR: [youtube] x: Video unavailable", ErrorKind::unsupported_url},
        {"ERROR: Sign in to confirm your age", ErrorKind::authentication_required},
        {"ERROR: Login required", ErrorKind::authentication_required},
        {"ERROR: Unable to download webpage: HTTP Error 429: Too Many Requests", ErrorKind::rate_limited},
        {"ERROR: Unsupported URL: https://x", ErrorKind::unsupported_url},
        {"ERROR: Requested format is not available", ErrorKind::resolve_failed},
        {"ERROR: Unable to download webpage: HTTP Error 404", ErrorKind::unsupported_url},
        {"<urlopen error [Errno 111] Connection refused>", ErrorKind::network},
        {"Sign in ... HTTP Error 429", ErrorKind::authentication_required},  // order decides
        {"Video unavailable. Sign in", ErrorKind::unsupported_url},
        {"http error 429", ErrorKind::resolve_failed},  // case matters
        {"", ErrorKind::resolve_failed},
        {"something else", ErrorKind::resolve_failed},
    };
    for (const Case& c : cases) EXPECT_EQ(classify_ytdlp_stderr(c.text), c.kind) << c.text;
}

}  // namespace
