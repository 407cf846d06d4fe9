// The causes beside a link that failed: what yt-dlp's error output says went
// wrong on the network or with the browser named for cookies, and the server
// an address names (never its user information or its query).
#include <gtest/gtest.h>

#include <string>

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

TEST(FailureCauses, ABrowserYtDlpCannotUseIsNamedWithWhatToDo) {
    const std::string fix =
        ". Fix \"browser_cookie_source\" in the \"rivulo\" section of config.json, or set \"use_browser_cookies\" to "
        "false";
    EXPECT_EQ(ytdlp_cookie_cause("Usage: yt-dlp [OPTIONS] URL [URL...]\n\nyt-dlp: error: unsupported browser "
                                 "specified for cookies: \"netscape\". Supported browsers are: brave, chrome\n",
                                 "netscape"),
              "yt-dlp takes no cookies from \"netscape\", the \"browser_cookie_source\" (it knows brave, chrome, "
              "chromium, edge, firefox, opera, safari, vivaldi, whale)" +
                  fix);
    EXPECT_EQ(ytdlp_cookie_cause("Traceback (most recent call last):\n  File \"x\", line 1\nFileNotFoundError: could "
                                 "not find firefox cookies database in /home/u/.mozilla/firefox\n",
                                 "firefox"),
              "yt-dlp found no cookies of \"firefox\" (could not find firefox cookies database in "
              "/home/u/.mozilla/firefox)" +
                  fix);
    EXPECT_EQ(ytdlp_cookie_cause("ERROR: Unable to download webpage", "firefox"), "");
}

}  // namespace
