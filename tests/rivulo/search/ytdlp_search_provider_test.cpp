// The yt-dlp search provider: its command line, how it reads yt-dlp's output,
// and how it reports failures, time-outs and cancels. Most cases run a stand-in
// yt-dlp script as a real child process that records its arguments.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

#include "rivulo/search/process_child_runner.h"
#include "rivulo/search/ytdlp_search_provider.h"
#include "tests/rivulo/support/fake_ytdlp.h"

namespace {

using namespace kelvane::plugin::rivulo;
using namespace rivulo_testkit;

const auto local_addresses = VideoServiceAddresses::at(ServiceBase{"127.0.0.1", 8443});

SearchRequest request_for(const std::string& query) {
    // Both trailing flags are true here, yet the expected command lines never change with them;
    // the query is the only input that varies.
    return SearchRequest{ProviderKind::youtube, query, true, true};
}

// ok is the return value of search, while page and error are filled through its out-parameters.
struct Outcome {
    bool ok = false;
    SearchPage page;
    SearchError error;
};

// A null cancel means the search can never be cancelled, and an empty token asks for the first
// page.
Outcome run_search(YtDlpSearchProvider& provider, const std::string& query, const std::string& token = "",
                   const std::atomic<bool>* cancel = nullptr) {
    Outcome outcome;
    outcome.ok = provider.search(request_for(query), token, cancel, outcome.page, outcome.error);
    return outcome;
}

// A runner that never starts anything: it counts its calls and answers as scripted.
struct ScriptedRunner {
    explicit ScriptedRunner(ChildRunResult scripted = {}) : answer(std::move(scripted)) {}

    ChildRunResult answer;
    // When set, the runner raises this flag while it "runs", after any check the provider makes
    // before calling it, which imitates a cancel that arrives mid-run.
    std::atomic<bool>* set_during_run = nullptr;
    int calls = 0;
    int last_timeout_ms = 0;
    std::vector<std::string> last_argv;

    // The lambda captures this, so the ScriptedRunner must outlive every search that uses the
    // returned runner; the cancel flag it is handed is ignored.
    ChildRunner runner() {
        return [this](const std::vector<std::string>& argv, int timeout_ms, const std::atomic<bool>*) {
            ++calls;
            last_argv = argv;
            last_timeout_ms = timeout_ms;
            if (set_during_run != nullptr) set_during_run->store(true);
            return answer;
        };
    }
};

// A successful run whose only output is the given standard output.
ChildRunResult printed(std::string output) {
    ChildRunResult result;
    result.ok = true;
    result.standard_output = std::move(output);
    return result;
}

// The cookie arguments appear only when use_cookies is true and the source is non-empty; the
// search term always comes last as ytsearch20:<query>, passed unquoted.
TEST(YtDlpSearchProvider, CommandLineWithAndWithoutBrowserCookies) {
    struct Case {
        bool use_cookies;
        std::string source;
        bool cookie_rows;
    };
    const Case cases[] = {{false, "", false}, {false, "firefox", false}, {true, "", false}, {true, "firefox", true}};
    for (const auto& c : cases) {
        const YtDlpSearchProvider provider("/opt/yt-dlp", c.use_cookies, c.source, {});
        std::vector<std::string> expected{"/opt/yt-dlp", "--dump-json", "--flat-playlist", "--no-warnings",
                                          "--no-colors"};
        if (c.cookie_rows) {
            expected.push_back("--cookies-from-browser");
            expected.push_back(c.source);
        }
        expected.push_back("ytsearch20:lo fi");
        EXPECT_EQ(provider.command_line("lo fi"), expected) << c.use_cookies << " " << c.source;
    }
}

// A real child process receives queries with quotes, $( ), a pipe, doubled spaces and edge spaces;
// each must arrive as one unchanged argument, so no shell parses them. recorded_arguments leaves
// out the program path.
TEST(YtDlpSearchProvider, TheQueryReachesYtDlpAsOneArgumentUnchanged) {
    FakeYtDlp ytdlp;
    YtDlpSearchProvider provider(ytdlp.path(), true, "chromium", run_child_process);
    for (const std::string query : {"lo fi  beats", "a \"b\" $(touch x); c | d", " spaced "}) {
        const Outcome outcome = run_search(provider, query);
        ASSERT_TRUE(outcome.ok) << outcome.error.detail;
        const std::vector<std::string> expected{"--dump-json",        "--flat-playlist",        "--no-warnings",
                                                "--no-colors",        "--cookies-from-browser", "chromium",
                                                "ytsearch20:" + query};
        EXPECT_EQ(ytdlp.recorded_arguments(), expected);
    }
}

TEST(YtDlpSearchProvider, ReadsOneVideoPerJsonLine) {
    // The output mixes a log line and a blank line, which are skipped, with JSON lines ended by
    // CRLF or LF, and the last line has no line feed but is still read.
    const std::string output =
        "[youtube:search] Downloading web client config\n"
        "\n"
        R"({"id":"vid1","title":"First","channel":"Chan","uploader":"Up","description":"D1","live_status":"is_live"})"
        "\r\n"
        R"({"id":"vid2","title":"Second","channel":"","uploader":"Up2","live_status":"was_live"})"
        "\n"
        R"({"id":"vid1","title":"First again"})"
        "\n"
        R"({"id":"","url":"bare-id","title":"Bare"})"
        "\n"
        R"({"url":"https://www.example.test/shorts/xyz","title":"Full"})"
        "\n"
        R"({"id":42,"url":"numeric-id-url","title":"Number"})"
        "\n"
        R"({"title":"Nothing to play"})"
        "\n"
        R"(["vid3"])"
        "\n"
        R"({"id":"a&b=c","title":"Odd"})"  // last line without a line feed
        ;
    // Reading rules: a repeated id keeps only the first, an empty or non-string id falls back to
    // url, a full URL becomes both id and uri with no artwork, and lines with neither id nor url,
    // or holding an array, are dropped. Subtitle uses channel and falls back to uploader when
    // channel is empty. Only is_live gives LIVE and live true; was_live gives VIDEO.
    ScriptedRunner runner(printed(output));
    YtDlpSearchProvider provider("yt-dlp", false, "", runner.runner(), local_addresses);
    const Outcome outcome = run_search(provider, "anything");
    ASSERT_TRUE(outcome.ok);
    // yt-dlp results always form a single page: no token and has_more false.
    EXPECT_FALSE(outcome.page.has_more);
    EXPECT_TRUE(outcome.page.next_page_token.empty());

    struct Expected {
        std::string id, uri, title, subtitle, description, artwork, badge;
        bool live;
    };
    const std::string origin = "https://127.0.0.1:8443";
    const std::vector<Expected> expected = {
        {"vid1", origin + "/watch?v=vid1", "First", "Chan", "D1", origin + "/vi/vid1/mqdefault.jpg", "LIVE", true},
        {"vid2", origin + "/watch?v=vid2", "Second", "Up2", "", origin + "/vi/vid2/mqdefault.jpg", "VIDEO", false},
        {"bare-id", origin + "/watch?v=bare-id", "Bare", "", "", origin + "/vi/bare-id/mqdefault.jpg", "VIDEO", false},
        {"https://www.example.test/shorts/xyz", "https://www.example.test/shorts/xyz", "Full", "", "", "", "VIDEO",
         false},
        {"numeric-id-url", origin + "/watch?v=numeric-id-url", "Number", "", "",
         origin + "/vi/numeric-id-url/mqdefault.jpg", "VIDEO", false},
        {"a&b=c", origin + "/watch?v=a%26b%3Dc", "Odd", "", "", origin + "/vi/a%26b%3Dc/mqdefault.jpg", "VIDEO", false},
    };
    // Checking the count first stops the indexed loop from reading past the results.
    ASSERT_EQ(outcome.page.results.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const SearchResult& r = outcome.page.results[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.id);
        EXPECT_EQ(r.kind, ProviderKind::youtube);
        EXPECT_EQ(r.media_type, MediaType::video);
        EXPECT_EQ(r.id, e.id);
        EXPECT_EQ(r.uri, e.uri);
        EXPECT_EQ(r.title, e.title);
        EXPECT_EQ(r.subtitle, e.subtitle);
        EXPECT_EQ(r.description, e.description);
        EXPECT_EQ(r.artwork_url, e.artwork);
        EXPECT_EQ(r.badge, e.badge);
        EXPECT_EQ(r.is_live, e.live);
        EXPECT_TRUE(r.playable);
    }
}

TEST(YtDlpSearchProvider, OutputWithoutUsableLinesIsAnEmptyPage) {
    // A warning line plus an object with no id still succeeds, as an empty page rather than an
    // error.
    ScriptedRunner runner(printed("WARNING: nothing\n{\"title\":\"no id\"}\n"));
    YtDlpSearchProvider provider("yt-dlp", false, "", runner.runner());
    const Outcome outcome = run_search(provider, "q");
    EXPECT_TRUE(outcome.ok);
    EXPECT_TRUE(outcome.page.results.empty());
}

// Any non-empty token returns an empty final page without starting yt-dlp, which has_run confirms.
TEST(YtDlpSearchProvider, AFurtherPageStartsNothing) {
    FakeYtDlp ytdlp;
    YtDlpSearchProvider provider(ytdlp.path(), false, "", run_child_process);
    const Outcome outcome = run_search(provider, "q", "x");
    EXPECT_TRUE(outcome.ok);
    EXPECT_TRUE(outcome.page.results.empty());
    EXPECT_FALSE(outcome.page.has_more);
    EXPECT_FALSE(ytdlp.has_run());
}

// All three timings report "Search cancelled" with an empty detail and no retry. A flag set before
// the run means the runner is never called. A flag set during the run wins either way: over the
// killed child's error, and over a successful output, which is discarded.
TEST(YtDlpSearchProvider, CancelledBeforeDuringOrAfterTheRun) {
    struct Case {
        const char* name;
        bool set_before;
        bool child_was_killed;
    };
    const Case cases[] = {
        {"before: nothing runs", true, false},
        {"during: the child was killed", false, true},
        {"as the child ended: its output is dropped", false, false},
    };
    for (const auto& c : cases) {
        std::atomic<bool> cancel{c.set_before};
        ScriptedRunner runner;
        if (c.child_was_killed) {
            runner.answer.error_text = "Process cancelled";
        } else {
            runner.answer = printed(R"({"id":"v"})");
        }
        // Set in every case; in the first case the flag is already true, so only the provider's
        // check before the run matters.
        runner.set_during_run = &cancel;
        YtDlpSearchProvider provider("yt-dlp", false, "", runner.runner());
        const Outcome outcome = run_search(provider, "q", "", &cancel);
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(runner.calls, c.set_before ? 0 : 1);
        EXPECT_EQ(outcome.error.provider, "YouTube (yt-dlp)");
        EXPECT_EQ(outcome.error.message, "Search cancelled");
        EXPECT_TRUE(outcome.error.detail.empty());
        EXPECT_FALSE(outcome.error.retryable);
    }
}

TEST(YtDlpSearchProvider, FailedRunsAreRetryableWithAShortStderrExcerpt) {
    // 500 bytes of which byte 200 falls inside a two-byte character.
    std::string stderr_text = "x";
    while (stderr_text.size() < 499) stderr_text += "\xC3\xA9";
    stderr_text += "y";
    ASSERT_EQ(stderr_text.size(), 500u);

    FakeYtDlp ytdlp;
    // The child exits with code 1; its partial standard output is ignored, and the detail joins
    // the exit code and the stderr excerpt with " | stderr: ".
    ytdlp.print("partial output\n", stderr_text, 1);
    YtDlpSearchProvider provider(ytdlp.path(), false, "", run_child_process);
    Outcome outcome = run_search(provider, "q");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error.provider, "YouTube (yt-dlp)");
    EXPECT_EQ(outcome.error.message, "Search failed");
    EXPECT_EQ(outcome.error.detail, "Process exited with code 1 | stderr: " + stderr_text.substr(0, 199));
    EXPECT_TRUE(outcome.error.retryable);

    // An empty stderr drops the stderr part, leaving only the exit code, and the failure stays
    // retryable.
    ytdlp.print("", "", 2);
    outcome = run_search(provider, "q");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error.detail, "Process exited with code 2");
    EXPECT_TRUE(outcome.error.retryable);

    // An empty runner fails the search with a fixed detail instead of trying to start anything.
    YtDlpSearchProvider without_runner("yt-dlp", false, "", {});
    outcome = run_search(without_runner, "q");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error.message, "Search failed");
    EXPECT_EQ(outcome.error.detail, "No process runner available");
}

TEST(YtDlpSearchProvider, TimeOutKillsTheChild) {
    FakeYtDlp ytdlp;
    ytdlp.sleep_then_mark(30);
    // The sixth argument sets a 300 ms time-out; the detail shows it in seconds as 0.3s, and the
    // child must be gone and must not have finished its sleep.
    YtDlpSearchProvider provider(ytdlp.path(), false, "", run_child_process, {}, 300);
    const Outcome outcome = run_search(provider, "q");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error.provider, "YouTube (yt-dlp)");
    EXPECT_EQ(outcome.error.message, "Search timed out");
    EXPECT_EQ(outcome.error.detail, "yt-dlp subprocess timed out after 0.3s");
    EXPECT_TRUE(outcome.error.retryable);
    EXPECT_TRUE(process_gone(ytdlp.recorded_pid()));
    EXPECT_FALSE(ytdlp.ran_to_end());
}

// Without that argument the provider passes 30000 ms to the runner. The detail is built from the
// provider's own time-out and the timed_out flag, not copied from the runner's error_text.
TEST(YtDlpSearchProvider, TheDefaultTimeOutIsThirtySeconds) {
    ScriptedRunner runner;
    runner.answer.timed_out = true;
    runner.answer.error_text = "Process timed out after 30000 ms";
    YtDlpSearchProvider provider("yt-dlp", false, "", runner.runner());
    const Outcome outcome = run_search(provider, "q");
    EXPECT_EQ(runner.last_timeout_ms, 30000);
    EXPECT_EQ(outcome.error.detail, "yt-dlp subprocess timed out after 30s");
}

TEST(YtDlpSearchProvider, CancelLeavesNoChildBehind) {
    FakeYtDlp ytdlp;
    ytdlp.sleep_then_mark(30);
    YtDlpSearchProvider provider(ytdlp.path(), false, "", run_child_process);
    std::atomic<bool> cancel{false};
    // The search runs on another thread; waiting until the child has recorded its pid makes the
    // cancel land during the run, not before it. The run must then end with no process left under
    // that pid.
    auto pending = std::async(std::launch::async, [&]() { return run_search(provider, "q", "", &cancel); });
    ASSERT_TRUE(ytdlp.waits_for_pid(10000));
    cancel.store(true);
    const Outcome outcome = pending.get();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error.message, "Search cancelled");
    EXPECT_TRUE(process_gone(ytdlp.recorded_pid()));
    EXPECT_FALSE(ytdlp.ran_to_end());
}

}  // namespace
