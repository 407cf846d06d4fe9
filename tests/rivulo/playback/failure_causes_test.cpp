// The causes beside a link that failed: what yt-dlp's error output says went
// wrong on the network or with the browser named for cookies, and the server
// an address names (never its user information or its query); and what the
// check of the cookie source at start makes of yt-dlp's answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rivulo/playback/cookie_source_check.h"
#include "rivulo/playback/failure_causes.h"

namespace {

using namespace kelvane::plugin::rivulo;

TEST(FailureCauses, NetworkCausesNameTheServerAndTheLibrarysWords) {
    struct Case {
        const char* stderr_text;
        const char* url;
        const char* cause;
    };
    const Case cases[] = {
        {"ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno 111] Connection refused> (caused "
         "by URLError(ConnectionRefusedError(111, 'Connection refused')))",
         "http://127.0.0.1:9/other.mp4", "could not connect to 127.0.0.1:9 (Connection refused)"},
        {"ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno -2] Name or service not known>",
         "https://media.example/a", "could not connect to media.example (Name or service not known)"},
        {"ERROR: Unable to download webpage: <urlopen error timed out>", "http://10.0.0.1:8080/",
         "could not connect to 10.0.0.1:8080 (timed out)"},
        {"ERROR: [generic] None: Unable to download webpage: HTTP Error 403: Forbidden (caused by <HTTPError 403: "
         "'Forbidden'>)",
         "https://user:secret@cdn.example:8443/v.mp4?sig=abc",
         "the server at cdn.example:8443 answered HTTP Error "
         "403: Forbidden"},
        // Connected, and the server never answered: as yt-dlp 2023.03 words it, over HTTP and over TLS.
        {"ERROR: [generic] None: Unable to download webpage: timed out (caused by TimeoutError('timed out'))",
         "http://127.0.0.1:8766/clip.mp4", "connected to 127.0.0.1:8766, but no answer came (timed out)"},
        {"ERROR: [generic] None: Unable to download webpage: The read operation timed out", "https://media.example/a",
         "connected to media.example, but no answer came (timed out)"},
        {"ERROR: Unable to download webpage: <urlopen error [Errno 110] Connection timed out>", "http://10.0.0.1/",
         "could not connect to 10.0.0.1 (Connection timed out)"},
        {"ERROR: Unable to download webpage", "https://v.example/watch?v=1", "could not connect to v.example"},
        {"ERROR: Unable to download webpage", "www.v.example/watch", "could not connect to the server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stderr_text);
        EXPECT_EQ(ytdlp_network_cause(c.stderr_text, c.url), c.cause);
    }
}

TEST(FailureCauses, CookieBrowsersAreKnownByNameInAnyCase) {
    for (const char* known : {"firefox", "Chrome", "firefox:default-release", "chrome+gnomekeyring:Profile 1", " edge ",
                              "vivaldi::container", "whale"}) {
        EXPECT_TRUE(is_cookie_browser(known)) << known;
    }
    for (const char* unknown : {"netscape", "", "fire fox", "lynx:default", "+firefox"}) {
        EXPECT_FALSE(is_cookie_browser(unknown)) << unknown;
    }
}

const std::string kCookieFix =
    ". Fix \"browser_cookie_source\" in the \"rivulo\" section of config.json, or set \"use_browser_cookies\" to "
    "false";

TEST(FailureCauses, ABrowserYtDlpDoesNotKnowIsNamedWithTheBrowsersThatYtDlpKnows) {
    EXPECT_EQ(ytdlp_cookie_cause("Usage: yt-dlp [OPTIONS] URL [URL...]\n\nyt-dlp: error: unsupported browser "
                                 "specified for cookies: \"whale\". Supported browsers are: brave, chrome\n",
                                 "whale"),
              "yt-dlp takes no cookies from \"whale\", the \"browser_cookie_source\" (the yt-dlp here knows brave, "
              "chrome)" +
                  kCookieFix);
    // Without yt-dlp's list, rivulo's own is shown, said to be its own.
    EXPECT_EQ(ytdlp_cookie_cause("yt-dlp: error: unsupported browser specified for cookies: \"whale\"", "whale"),
              "yt-dlp takes no cookies from \"whale\", the \"browser_cookie_source\" (it did not say which browsers "
              "it knows; rivulo's own list is brave, chrome, chromium, edge, firefox, opera, safari, vivaldi, whale)" +
                  kCookieFix);
    EXPECT_EQ(cookie_browsers_named_by_ytdlp("Supported browsers are: brave, edge.\r\nmore"), "brave, edge");
    EXPECT_EQ(cookie_browsers_named_by_ytdlp("ERROR: something else"), "");
}

TEST(FailureCauses, ABrowserWithoutCookiesHereIsSaidInWordsNotInYtDlpsCode) {
    // yt-dlp 2023.03's traceback quotes the line of its code that raised,
    // placeholders unfilled, before the message itself.
    const std::string traceback =
        "Traceback (most recent call last):\n"
        "  File \"/usr/lib/python3/dist-packages/yt_dlp/cookies.py\", line 281, in _extract_chrome_cookies\n"
        "    raise FileNotFoundError(f'could not find {browser_name} cookies database in \"{search_root}\"')\n"
        "FileNotFoundError: could not find chrome cookies database in \"/home/u/.config/google-chrome\"\n";
    EXPECT_EQ(ytdlp_cookie_cause(traceback, "Chrome"),
              "yt-dlp found no cookies of \"Chrome\": this machine has no chrome cookie database where yt-dlp looks "
              "for one (/home/u/.config/google-chrome), so that browser is not installed or not used by this user, or "
              "the profile named is not there" +
                  kCookieFix);
    EXPECT_EQ(ytdlp_cookie_cause("FileNotFoundError: could not find firefox cookies database in "
                                 "/home/u/.mozilla/firefox/default\n",
                                 "firefox:default"),
              "yt-dlp found no cookies of \"firefox:default\": this machine has no firefox cookie database where "
              "yt-dlp looks for one (/home/u/.mozilla/firefox/default), so that browser is not installed or not used "
              "by this user, or the profile named is not there" +
                  kCookieFix);
    // Said otherwise, yt-dlp's own words are quoted.
    EXPECT_EQ(ytdlp_cookie_cause("OSError: the cookies database is locked\n", "firefox"),
              "yt-dlp found no cookies of \"firefox\" (the cookies database is locked)" + kCookieFix);
    EXPECT_EQ(ytdlp_cookie_cause("ERROR: Unable to download webpage", "firefox"), "");
}

TEST(CookieSourceCheck, TheRunWithoutAnAddressSaysWhetherYtDlpTakesTheCookies) {
    const std::vector<std::string> args = cookie_check_args("/opt/yt-dlp", "firefox");
    ASSERT_GE(args.size(), 3u);
    EXPECT_EQ(args.front(), "/opt/yt-dlp");
    EXPECT_EQ(args[args.size() - 2], "--cookies-from-browser");
    EXPECT_EQ(args.back(), "firefox");

    ProcessResult refused;
    refused.exit_code = 2;
    refused.stderr_text =
        "yt-dlp: error: unsupported browser specified for cookies: \"whale\". Supported browsers "
        "are: brave, chrome\n";
    const CookieSourceFinding unknown = cookie_source_finding(refused, "whale");
    EXPECT_EQ(unknown.problem.rfind("No link plays through yt-dlp until the \"browser_cookie_source\" in rivulo's "
                                    "configuration is mended: yt-dlp takes no cookies from \"whale\"",
                                    0),
              0u)
        << unknown.problem;

    ProcessResult read;
    read.exit_code = 2;
    read.stderr_text = "Usage: yt-dlp [OPTIONS] URL [URL...]\n\nyt-dlp: error: You must provide at least one URL.\n";
    const CookieSourceFinding fine = cookie_source_finding(read, "firefox");
    EXPECT_EQ(fine.problem, "");
    EXPECT_EQ(fine.log_line, "Cookie source \"firefox\": yt-dlp reads its cookies");

    // A failure this code cannot read goes to the log only.
    ProcessResult other;
    other.exit_code = 1;
    other.error_text = "Process exited with code 1";
    other.stderr_text = "Traceback\nKeyError: 'x'\n";
    const CookieSourceFinding unclear = cookie_source_finding(other, "firefox");
    EXPECT_EQ(unclear.problem, "");
    EXPECT_EQ(unclear.log_line,
              "Cookie source \"firefox\": yt-dlp's check ended (Process exited with code 1): "
              "KeyError: 'x'");
}

}  // namespace
