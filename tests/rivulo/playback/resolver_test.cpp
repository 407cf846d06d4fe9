/*
 * Tests the Resolver, which runs yt-dlp on a worker for each started request and queues a
 * completion that the test later takes, by driving it with fake yt-dlp scripts written into a
 * temporary folder. The tests check how failures are classified from exit status and error output,
 * the exact lines written to the host's "rivulo" log, time-outs, cancellation, and what the
 * destructor kills and joins. They also check the drain that hands completions to sessions by
 * generation, and the service log sink. Each test ends with no child process of ours still alive.
 */
#include "rivulo/playback/resolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "rivulo/model/service_log.h"
#include "rivulo/playback/resolve_drain.h"
#include "tests/rivulo/support/rivulo_host.h"
#include "tests/rivulo/support/test_files.h"
#include "tests/support/wait_until.h"

namespace {

using namespace kelvane::plugin::rivulo;
using namespace kelvane::plugin::rivulo::testing;
using kelvane::test_support::wait_until;

// The query part is here on purpose: the expected log lines use kLoggedUrl, so every comparison
// also checks that the log leaves the query out.
const char* const kUrl = "https://v.example/watch?v=1";
const char* const kLoggedUrl = "https://v.example/watch";  // as the log names it
const std::string kDash = "\xE2\x80\x94";

// Waits (bounded) until `n` completions have come and returns them in order.
std::vector<ResolveCompletion> collect(Resolver& resolver, size_t n) {
    // Completions are appended in the order take_completions hands them out, so callers can index
    // them by arrival.
    std::vector<ResolveCompletion> all;
    // Sixty seconds covers a loaded machine. If it runs out, the mismatch is reported below and
    // the short vector is still returned, so callers stop on their own size assertion.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (all.size() < n && std::chrono::steady_clock::now() < deadline) {
        std::vector<ResolveCompletion> some;
        resolver.take_completions(some);
        for (ResolveCompletion& c : some) all.push_back(std::move(c));
        // Only sleeps while completions are still missing, so a full set returns at once.
        if (all.size() < n) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(all.size(), n) << "completions did not arrive";
    return all;
}

// Measured milliseconds vary: "123 ms" becomes "E ms".
std::string without_times(const std::string& line) {
    // Compiled once and reused for every log line, since the tests compare many lines.
    static const std::regex ms("[0-9]+ ms");
    return std::regex_replace(line, ms, "E ms");
}

// Each test starts from an empty host log, which is why the tests can compare rivulo_log() from
// index 0 and count its lines.
class ResolverTest : public RivuloHostTest {
protected:
    void TearDown() override {
        // Runs before the base TearDown, so a child left by a Resolver is reported while the host
        // is still up.
        for (const ProcessInfo& p : own_children()) ADD_FAILURE() << "child left: " << p.pid << " " << p.cmdline;
        RivuloHostTest::TearDown();
    }
    // Built anew for each Resolver; every line it writes carries the "[resolver]" tag the expected
    // lines contain.
    ServiceLogger logger() { return make_service_logger(rivulo_host(), kResolverLogPrefix); }
    // The "rivulo" lines from `from` on, times replaced.
    std::vector<std::string> log_since(size_t from) {
        // Lines before `from` belong to earlier steps and are skipped, so each row of a table sees
        // only the lines it caused.
        std::vector<std::string> all = rivulo_log(), out;
        for (size_t i = from; i < all.size(); ++i) out.push_back(without_times(all[i]));
        return out;
    }
    TempDir dir_;
};

// One fake yt-dlp per row of the failure table; each run's completion and the
// exact lines it logs.
TEST_F(ResolverTest, FailuresAreClassifiedFromTheErrorOutput) {
    // One row is one fake yt-dlp run: what it prints on each stream, how it exits, and the
    // completion and log tail expected for it.
    struct Row {
        const char* name;
        std::string out;
        std::string err;
        int exit_code;
        std::string extra;  // shell run before exiting
        ErrorKind kind;
        std::string message;
        std::string detail;
        int want_exit;
        bool retryable;
        std::vector<std::string> tail_log;  // after "started" and "Running"
    };
    // Larger than the 500-byte excerpt and than a pipe's buffer, and made of 3-byte characters, so
    // the cut has to land on a character boundary.
    const std::string snowmen = [] {
        std::string s;
        for (int i = 0; i < 30000; ++i) s += "\xE2\x98\x83";  // 3-byte characters, 90000 bytes
        return s;
    }();
    // After without_times, every failed run with a nonzero exit or signal ends its log with this
    // prefix and the process detail.
    const std::string failed = "WARN [resolver] Resolve failed (E ms): ";
    // Several rows pin down an order or a rule. "sign in" also contains "HTTP Error 429" but is
    // classified as needing authentication. "lower-case 429" is not taken as rate limiting.
    // "urlopen" prints "null" yet exits 1, and the exit status decides before any parsing. Runs
    // that exit 0 with bad output report exit code -1 and log their byte count: 4 for "null" and
    // 15 for "[download] 100%".
    const Row rows[] = {
        {"silent exit 1",
         "",
         "",
         1,
         "",
         ErrorKind::resolve_failed,
         "Failed to resolve URL",
         "Process exited with code 1",
         1,
         false,
         {failed + "Process exited with code 1"}},
        {"429",
         "",
         "ERROR: [generic] Unable to download webpage: HTTP Error 429: Too Many Requests",
         1,
         "",
         ErrorKind::rate_limited,
         "Rate limited by server " + kDash + " try again later",
         "Process exited with code 1",
         1,
         true,
         {failed + "Process exited with code 1"}},
        {"sign in",
         "",
         "ERROR: Sign in to confirm you're not a bot. HTTP Error 429",
         1,
         "",
         ErrorKind::authentication_required,
         "Authentication required " + kDash + " try enabling browser cookies",
         "Process exited with code 1",
         1,
         true,
         {failed + "Process exited with code 1"}},
        {"login",
         "",
         "ERROR: Login required",
         2,
         "",
         ErrorKind::authentication_required,
         "Authentication required " + kDash + " try enabling browser cookies",
         "Process exited with code 2",
         2,
         true,
         {failed + "Process exited with code 2"}},
        {"unavailable",
         "",
         "ERROR: [youtube] x: Video unavailable. This video is private",
         1,
         "",
         ErrorKind::unsupported_url,
         "URL not supported or video unavailable: yt-dlp said \"Video unavailable. This video is private\"",
         "Process exited with code 1",
         1,
         false,
         {failed + "Process exited with code 1"}},
        {"unsupported",
         "",
         "ERROR: Unsupported URL: https://v.example/",
         1,
         "",
         ErrorKind::unsupported_url,
         "URL not supported or video unavailable: yt-dlp knows no site of its kind and found no audio or video at it "
         "(it said \"Unsupported URL\")",
         "Process exited with code 1",
         1,
         false,
         {failed + "Process exited with code 1"}},
        {"format",
         "",
         "ERROR: Requested format is not available",
         1,
         "",
         ErrorKind::resolve_failed,
         "Failed to resolve URL",
         "Process exited with code 1",
         1,
         false,
         {failed + "Process exited with code 1"}},
        {"unable",
         "",
         "ERROR: Unable to download webpage",
         1,
         "",
         ErrorKind::network,
         "Network error " + kDash + " check your connection: could not connect to v.example",
         "Process exited with code 1",
         1,
         true,
         {failed + "Process exited with code 1"}},
        {"urlopen",
         "null",
         "<urlopen error [Errno 111] Connection refused>",
         1,
         "",
         ErrorKind::network,
         "Network error " + kDash + " check your connection: could not connect to v.example (Connection refused)",
         "Process exited with code 1",
         1,
         true,
         {failed + "Process exited with code 1"}},
        {"server error",
         "",
         "ERROR: [generic] None: Unable to download webpage: HTTP Error 503: Service Unavailable (caused by "
         "<HTTPError 503: 'Service Unavailable'>)",
         1,
         "",
         ErrorKind::network,
         "Network error " + kDash +
             " check your connection: the server at v.example answered HTTP Error 503: "
             "Service Unavailable",
         "Process exited with code 1",
         1,
         true,
         {failed + "Process exited with code 1"}},
        {"lower-case 429",
         "",
         "http error 429",
         1,
         "",
         ErrorKind::resolve_failed,
         "Failed to resolve URL",
         "Process exited with code 1",
         1,
         false,
         {failed + "Process exited with code 1"}},
        {"killed",
         "",
         "",
         0,
         "kill -KILL $$",
         ErrorKind::resolve_failed,
         "Failed to resolve URL",
         "Process killed by signal 9",
         -1,
         false,
         {failed + "Process killed by signal 9"}},
        {"null",
         "null",
         "",
         0,
         "",
         ErrorKind::resolve_failed,
         "yt-dlp returned unexpected JSON (not an object)",
         "Top-level JSON is not an object",
         -1,
         false,
         {"INFO [resolver] yt-dlp completed in E ms, parsing JSON (4 bytes)",
          "WARN [resolver] JSON parse failed: Top-level JSON is not an object"}},
        {"not json",
         "[download] 100%",
         "",
         0,
         "",
         ErrorKind::resolve_failed,
         "Failed to parse yt-dlp output as JSON",
         "json::parse returned discarded",
         -1,
         false,
         {"INFO [resolver] yt-dlp completed in E ms, parsing JSON (15 bytes)",
          "WARN [resolver] JSON parse failed: json::parse returned discarded"}},
        {"huge streams",
         std::string(70000, 'x'),
         snowmen,
         3,
         "",
         ErrorKind::resolve_failed,
         "Failed to resolve URL",
         "Process exited with code 3",
         3,
         false,
         {failed + "Process exited with code 3"}},
    };
    // Each row gets its own session id while the generation stays 4, so a completion shows that it
    // carries both through unchanged.
    uint64_t session = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row overwrites the same "yt-dlp" script, so the expected "Running:" line can name
        // the same path every time.
        const std::string fake = write_fake_ytdlp(dir_, "yt-dlp", row.out, row.err, row.exit_code, row.extra);
        // Taken before the Resolver is built, so the "started" line of this row is included and
        // earlier rows' lines are not.
        const size_t log_start = rivulo_log().size();
        ResolveCompletion c;
        {
            // Scoped so the destructor runs before the log is compared; its "all workers joined"
            // line must end the expected lines.
            Resolver resolver(fake, logger());
            resolver.start({kUrl, false, "", false}, session, 4);
            std::vector<ResolveCompletion> got = collect(resolver, 1);
            ASSERT_EQ(got.size(), 1u);
            c = std::move(got[0]);
        }
        EXPECT_EQ(c.session_id, session);
        EXPECT_EQ(c.generation, 4u);
        EXPECT_TRUE(c.failed);
        EXPECT_EQ(c.error.kind, row.kind);
        EXPECT_EQ(c.error.message, row.message);
        EXPECT_EQ(c.error.detail, row.detail);
        EXPECT_EQ(c.error.exit_code, row.want_exit);
        EXPECT_EQ(c.error.retryable, row.retryable);
        // The longest stderr among the rows is 90000 bytes of 3-byte characters. 500 would split
        // one, so the expected excerpt is 498 bytes, or 166 whole characters. Shorter outputs are
        // expected whole.
        const std::string want_excerpt = row.err.substr(0, row.err.size() > 500 ? 498 : row.err.size());
        EXPECT_EQ(c.error.stderr_excerpt, want_excerpt);  // never a split character

        // The arguments are logged in the order passed, with "--" just before the address.
        std::vector<std::string> want = {
            "INFO [resolver] Resolve started: session=" + std::to_string(session) + " gen=4 url=" + kLoggedUrl,
            "INFO [resolver] Running: " + fake + " --dump-single-json --no-playlist --no-warnings --no-colors -- " +
                kLoggedUrl};
        want.insert(want.end(), row.tail_log.begin(), row.tail_log.end());
        // Nothing is logged after the destructor's line, because the worker has already been
        // joined by then.
        want.push_back("INFO [resolver] Resolver destroyed, all workers joined");
        EXPECT_EQ(log_since(log_start), want);
        ++session;
    }

    // A program that cannot be started at all.
    Resolver missing(dir_.file("gone"), logger());
    // A spawn failure is classified as resolve_failed, with the runner's error text kept as the
    // detail and no exit code.
    missing.start({kUrl, false, "", false}, 99, 1);
    std::vector<ResolveCompletion> got = collect(missing, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].error.kind, ErrorKind::resolve_failed);
    EXPECT_EQ(got[0].error.detail, "posix_spawn failed (error 2)");
    EXPECT_EQ(got[0].error.exit_code, -1);
}

TEST_F(ResolverTest, SuccessLogsTheRunAndTheResultAndHidesTheBrowser) {
    // The 720-high format comes second, so the expected default index 1 and the "720p" in the log
    // show which format the resolver picks, not the first one listed.
    const std::string json = R"({"title": "A \"quoted\" title", "formats": [
        {"format_id": "18", "url": "https://c.example/18", "height": 360, "vcodec": "avc1", "acodec": "mp4a"},
        {"format_id": "22", "url": "https://c.example/22", "height": 720, "vcodec": "avc1", "acodec": "mp4a"}]})";
    // The stderr text is only noise: with exit 0 and valid JSON the run succeeds regardless of it.
    const std::string fake = write_fake_ytdlp(dir_, "yt-dlp", json, "WARNING: noise", 0);
    {
        Resolver resolver(fake, logger());
        // An address that begins like an option, with browser cookies asked for. The source URL
        // must come back unchanged.
        resolver.start({"-x", true, "firefox", false}, 3, 9);
        std::vector<ResolveCompletion> got = collect(resolver, 1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_FALSE(got[0].failed);
        EXPECT_EQ(got[0].result.source_url, "-x");
        EXPECT_EQ(got[0].result.variants.size(), 2u);
        EXPECT_EQ(got[0].result.default_variant, 1);
        EXPECT_EQ(got[0].error.kind, ErrorKind::none);
    }
    // The browser name is logged as "<redacted>", and the byte count in the log equals the size of
    // the JSON the fake prints.
    EXPECT_EQ(
        log_since(0),
        (std::vector<std::string>{
            "INFO [resolver] Resolve started: session=3 gen=9 url=-x",
            "INFO [resolver] Running: " + fake +
                " --dump-single-json --no-playlist --no-warnings --no-colors --cookies-from-browser "
                "<redacted> -- -x",
            "INFO [resolver] yt-dlp completed in E ms, parsing JSON (" + std::to_string(json.size()) + " bytes)",
            "INFO [resolver] Resolved: \"A \"quoted\" title\" " + kDash + " 2 variants, default: 720p avc1+mp4a (E ms)",
            "INFO [resolver] Resolver destroyed, all workers joined"}));
    // What yt-dlp was given: the address after "--", so it is never an option.
    EXPECT_EQ(
        read_file(dir_.file("yt-dlp.args")),
        "--dump-single-json\n--no-playlist\n--no-warnings\n--no-colors\n--cookies-from-browser\nfirefox\n--\n-x\n");
    // The fake's argument file shows yt-dlp did receive "firefox", so its absence from every log
    // line shows redaction, not a dropped argument.
    for (const std::string& line : rivulo_log()) EXPECT_EQ(line.find("firefox"), std::string::npos) << line;
}

// A Python traceback longer than the excerpt: the excerpt is its start, and
// yt-dlp's own message, its last line, is kept beside it.
TEST_F(ResolverTest, TheLastLineOfALongTracebackIsKeptBesideTheExcerpt) {
    // Grows line by line until it reaches at least 2000 bytes, well past the 500-byte excerpt, so
    // the message on the last line falls outside it.
    std::string traceback = "Traceback (most recent call last):\n";
    for (int i = 0; traceback.size() < 2000; ++i) {
        traceback += "  File \"/usr/lib/python3/dist-packages/yt_dlp/cookies.py\", line " + std::to_string(i) +
                     ", in _extract_chrome_cookies\n";
    }
    const std::string message = "FileNotFoundError: could not find chrome cookies database";
    const std::string fake = write_fake_ytdlp(dir_, "yt-dlp", "", traceback + message + "\n", 1, "");
    std::vector<ResolveCompletion> got;
    {
        Resolver resolver(fake, logger());
        resolver.start({kUrl, false, "", false}, 1, 1);
        got = collect(resolver, 1);
    }
    ASSERT_EQ(got.size(), 1u);
    // All ASCII here, so the excerpt is exactly the first 500 bytes.
    EXPECT_EQ(got[0].error.stderr_excerpt, traceback.substr(0, 500));
    EXPECT_EQ(got[0].error.stderr_last_line, message);
}

TEST_F(ResolverTest, TimeOutIsRetryableAndLogsTheMeasuredTime) {
    // The fake writes "partial" to stderr and then sleeps far past the limit, so only the time-out
    // can end it.
    const std::string fake = write_fake_ytdlp(dir_, "yt-dlp", "", "partial", 0, "sleep " + unique_sleep_seconds());
    std::vector<ResolveCompletion> got;
    {
        // The third argument is the time limit in milliseconds, 1000 here.
        Resolver resolver(fake, logger(), 1000);
        resolver.start({kUrl, false, "", false}, 1, 1);
        got = collect(resolver, 1);
    }  // the worker logs after queuing: joined here
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].error.kind, ErrorKind::resolve_failed);
    EXPECT_EQ(got[0].error.message, "yt-dlp timed out");
    EXPECT_EQ(got[0].error.detail, "Process timed out after 1000 ms");
    EXPECT_EQ(got[0].error.stderr_excerpt, "partial");
    EXPECT_EQ(got[0].error.exit_code, -1);
    EXPECT_TRUE(got[0].error.retryable);
    const std::vector<std::string> log = rivulo_log();
    // Four lines: started, Running, the time-out warning, and the destructor's line, which is why
    // the warning is at index 2.
    ASSERT_EQ(log.size(), 4u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(log[2], m, std::regex("WARN \\[resolver\\] Resolve timed out after ([0-9]+) ms")))
        << log[2];
    // Logs the measured time, not the configured limit, so it can be anything from 1000 up.
    EXPECT_GE(std::stoi(m[1]), 1000);
}

TEST_F(ResolverTest, CancelEndsTheRequestAsCancelledAndKillsTheChild) {
    const std::string marker = unique_sleep_seconds();
    const std::string fake = write_fake_ytdlp(dir_, "yt-dlp", "{}", "", 0, "sleep " + marker);
    Resolver resolver(fake, logger());

    // Cancelled at once: before or after yt-dlp started, never anything else.
    resolver.start({kUrl, false, "", false}, 1, 1);
    // Races with the worker. Either message is valid, depending on whether yt-dlp had started yet,
    // but the kind must be cancelled.
    resolver.cancel(1, 1);
    std::vector<ResolveCompletion> got = collect(resolver, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].error.kind, ErrorKind::cancelled);
    EXPECT_TRUE(got[0].error.message == "Resolve cancelled before starting" ||
                got[0].error.message == "Resolve cancelled")
        << got[0].error.message;
    EXPECT_FALSE(got[0].error.retryable);

    // Cancelled while yt-dlp runs, beside a newer request of the same session.
    resolver.start({kUrl, false, "", false}, 1, 2);
    // Waits until the fake's sleep is running, so the cancel below reaches a live child rather
    // than a pending request.
    ASSERT_TRUE(wait_until([&] { return !live_processes_with(marker, 0).empty(); }));
    resolver.cancel(1, 2);
    // The duplicate is logged as well, which is why the count below is 2 for this pair.
    resolver.cancel(1, 2);  // twice: no harm
    // A pair that was never started logs nothing and produces no completion.
    resolver.cancel(5, 5);  // unknown: ignored
    got = collect(resolver, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].generation, 2u);
    EXPECT_EQ(got[0].error.kind, ErrorKind::cancelled);
    EXPECT_EQ(got[0].error.message, "Resolve cancelled");
    EXPECT_TRUE(live_processes_with(marker).empty());
    // After the child is reaped the pair is gone, so this cancel neither logs nor adds to the
    // count of 2.
    resolver.cancel(1, 2);  // already reaped: ignored

    const std::vector<std::string> log = rivulo_log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "INFO [resolver] Resolve cancelled: session=1 gen=2"), 2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "INFO [resolver] Resolve cancelled: session=5 gen=5"), 0);

    // Starts with three default elements. Getting none back shows that take_completions replaces
    // the vector's contents rather than appending to them.
    std::vector<ResolveCompletion> out(3);
    resolver.take_completions(out);  // nothing finished: emptied anyway
    EXPECT_TRUE(out.empty());
}

// A session whose address changed twice in quick succession: both requests
// complete, the drain applies only the newer, and a completion for a session
// that is gone is dropped.
class RecordingSession : public ResolveClient {
public:
    // The generation the drain compares each completion's generation against; completions from
    // older generations are dropped.
    uint64_t current = 0;
    // Records, in order, each call the drain made on this session.
    std::vector<std::string> applied;
    uint64_t generation() const override { return current; }
    void on_resolved(const ResolveResult& r) override { applied.push_back("resolved " + r.title); }
    void on_resolve_error(const ResolveError& e) override { applied.push_back("error " + e.message); }
};

TEST_F(ResolverTest, OnlyTheNewerGenerationOfASessionIsApplied) {
    // The older request sleeps half a second, so it usually completes after the newer one. The
    // drain must still drop it, whatever the arrival order.
    const std::string slow = write_fake_ytdlp(dir_, "slow", R"({"title": "old"})", "", 0, "sleep 0.5");
    const std::string fast = write_fake_ytdlp(dir_, "fast", R"({"title": "new"})", "", 0);
    // Both requests go through one resolver; the path decides which script
    // runs, so a wrapper picks by the address.
    const std::string pick = dir_.write_script("yt-dlp", "for last; do :; done\ncase \"$last\" in *old*) exec '" +
                                                             slow + "' \"$@\";; *) exec '" + fast + "' \"$@\";; esac");
    // The wrapper runs "slow" for an address containing "old" and "fast" for any other, so one
    // Resolver path serves both.
    Resolver resolver(pick, logger());
    RecordingSession session;
    session.current = 2;
    const ServiceLogger log = logger();
    resolver.start({"https://v.example/old", false, "", false}, 7, 1);
    resolver.start({"https://v.example/new", false, "", false}, 7, 2);
    // The lookup below returns no client for session 8, so its completion must be dropped as
    // belonging to a destroyed session.
    resolver.start({"https://v.example/new", false, "", false}, 8, 1);  // its session is gone by the drain
    // Plays the role of the host's session table: a null result stands for a session that no
    // longer exists.
    const auto find = [&session](uint64_t id) -> ResolveClient* { return id == 7 ? &session : nullptr; };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const size_t log_start = rivulo_log().size();
    size_t dropped = 0;
    // Ends once both expected drops are logged and something has been applied, or at the deadline.
    while ((dropped < 2 || session.applied.empty()) && std::chrono::steady_clock::now() < deadline) {
        drain_resolver_completions(resolver, find, log);
        // Recounted from log_start on each pass, so it is reset first rather than accumulated.
        dropped = 0;
        for (const std::string& line : log_since(log_start)) dropped += line.find("Dropping") != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(session.applied, (std::vector<std::string>{"resolved new"}));
    const std::vector<std::string> lines = log_since(log_start);
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "INFO [resolver] Dropping stale completion: session 7 gen 1 (current 2)"),
        lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "INFO [resolver] Dropping completion for destroyed session 8"),
              lines.end());
}

// Three sessions hang, so the only way out is for the destructor to kill them.
TEST_F(ResolverTest, DestructorKillsHangingChildrenAndDropsTheirCompletions) {
    const std::string marker = unique_sleep_seconds();
    const std::string fake = write_fake_ytdlp(dir_, "yt-dlp", "", "", 0, "sleep " + marker);
    {
        // Killed, not waited out: with a time limit of a day only the kill can
        // end the children, so a destructor that waited would hold the test
        // until CTest ends it.
        Resolver resolver(fake, logger(), 24 * 3600 * 1000);
        // Sessions 1 to 3 at generation 1, each with its own worker and child.
        for (uint64_t s = 1; s <= 3; ++s) resolver.start({kUrl, false, "", false}, s, 1);
        // A start for a pair still running is refused.
        resolver.start({kUrl, false, "", false}, 1, 1);
        // The second argument is passed as the tests elsewhere pass it when waiting for a child
        // that is still starting.
        ASSERT_TRUE(wait_until([&] { return live_processes_with(marker, 0).size() >= 3; }));
    }
    // Once the scope ends, every hanging child must be gone.
    EXPECT_TRUE(live_processes_with(marker).empty());
    const std::vector<std::string> log = rivulo_log();
    ASSERT_FALSE(log.empty());
    // The completions of the killed children are dropped quietly: nothing is logged after the
    // destructor's line.
    EXPECT_EQ(log.back(), "INFO [resolver] Resolver destroyed, all workers joined");
    // The duplicate start for session 1 generation 1 is refused while the first is still running,
    // and the refusal is logged.
    EXPECT_NE(std::find(log.begin(), log.end(), "WARN [resolver] Resolve refused: session=1 gen=1 is still running"),
              log.end());
}

TEST_F(ResolverTest, CompletionsComeInTheOrderTheWorkersFinished) {
    // The slow child ends only once the test has taken the fast one's completion,
    // so the order holds however slowly a loaded machine starts either child.
    const std::string go = dir_.file("go");
    // Polls every 0.05 s for the "go" file, giving up after 600 tries (about 30 s), so a missing
    // release cannot hang the test.
    const std::string slow =
        write_fake_ytdlp(dir_, "slow", R"({"title": "slow"})", "", 0,
                         "i=0; while [ ! -e '" + go + "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done");
    const std::string fast = write_fake_ytdlp(dir_, "fast", R"({"title": "fast"})", "", 0);
    const std::string pick = dir_.write_script("yt-dlp", "for last; do :; done\ncase \"$last\" in *slow*) exec '" +
                                                             slow + "' \"$@\";; *) exec '" + fast + "' \"$@\";; esac");
    // No log lines are expected here; the test only shows the Resolver works without a logger.
    Resolver resolver(pick, ServiceLogger{});  // an empty logger is allowed
    resolver.start({"https://v.example/slow", false, "", false}, 1, 1);
    resolver.start({"https://v.example/fast", false, "", false}, 2, 1);
    // The slow child cannot finish before "go" exists, so this single completion must be the fast
    // one.
    std::vector<ResolveCompletion> got = collect(resolver, 1);
    ASSERT_EQ(got.size(), 1u);
    // Releases the slow child only after the fast completion has been taken.
    dir_.write("go", "");
    std::vector<ResolveCompletion> rest = collect(resolver, 1);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(got[0].result.title, "fast");
    EXPECT_EQ(rest[0].result.title, "slow");
}

// The sink the plug-in hands its services: tag, level, source, 1024-byte cut
// on a character, from any thread.
TEST_F(ResolverTest, ServiceLogSinkTagsLevelsAndCutsLines) {
    KelvaneHost* h = rivulo_host();
    // Levels map as 0 to INFO, 1 to WARN and 2 to ERROR. The expected lines show -1 also mapped to
    // ERROR.
    service_log_sink(h, kResolverLogPrefix, 0, "info");
    service_log_sink(h, kSearchLogPrefix, 1, "warn");
    service_log_sink(h, kBrowseLogPrefix, 2, "error");
    service_log_sink(h, kArtworkLogPrefix, -1, "error too");
    EXPECT_EQ(rivulo_log(), (std::vector<std::string>{"INFO [resolver] info", "WARN [search] warn",
                                                      "ERROR [browse] error", "ERROR [artwork] error too"}));
    std::string snow;
    // 400 three-byte characters make 1200 bytes, more than the 1024-byte cut.
    for (int i = 0; i < 400; ++i) snow += "\xE2\x98\x83";
    service_log_sink(h, kResolverLogPrefix, 0, snow.c_str());
    const std::string cut = rivulo_log().back();
    const std::string text = cut.substr(5);  // without "INFO "
    // The 1024 bytes cover the tag and the message. With "[resolver] " taking 11, 1013 bytes
    // remain; 338 characters would need 1014, so 337 fit, that is 1011 bytes.
    EXPECT_EQ(text.size(), 11u + 1011u);     // the prefix and 337 whole characters
    EXPECT_EQ(text, "[resolver] " + snow.substr(0, 1011));

    const ServiceLogger log = make_service_logger(h, kSearchLogPrefix);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&log, t] {
            // Four threads each write 50 lines through one shared logger, and no line may be lost.
            for (int i = 0; i < 50; ++i) log(0, ("thread " + std::to_string(t)).c_str());
        });
    }
    for (std::thread& w : writers) w.join();
    // The five earlier lines (four levels and the cut one) plus 4 × 50 from the threads.
    EXPECT_EQ(rivulo_log().size(), 5u + 200u);
}

}  // namespace
