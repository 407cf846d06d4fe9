/*
 * Runs yt-dlp once on a background thread with the configured browser cookie source and turns the
 * result into a finding. A recognised cookie cause becomes a problem for the user; every outcome
 * also gives a log line. The constructor starts the thread, and take() hands the finding over
 * once, after the thread is done. The destructor cancels a run still going and joins.
 */
#include "rivulo/playback/cookie_source_check.h"

#include <system_error>
#include <utility>

#include "plugin_support/utf8_cut.h"
#include "rivulo/model/loggable_address.h"
#include "rivulo/playback/failure_causes.h"

namespace kelvane::plugin::rivulo {
namespace {

// The source and the quoted yt-dlp line are cut by utf8_prefix to this many bytes.
constexpr size_t kQuotedBytes = 200;

// The last line yt-dlp wrote that says anything, for the log.
std::string quoted_last_line(std::string_view text) {
    return std::string(utf8_prefix(last_line(text), kQuotedBytes));
}

}  // namespace

std::vector<std::string> cookie_check_args(const std::string& ytdlp_path, const std::string& source) {
    // The options the resolves give, so that the check meets what they meet.
    return {ytdlp_path, "--no-warnings", "--no-colors", "--cookies-from-browser", source};
}

CookieSourceFinding cookie_source_finding(const ProcessResult& run, std::string_view source) {
    CookieSourceFinding finding;
    const std::string named = "\"" + std::string(utf8_prefix(source, kQuotedBytes)) + "\"";
    const std::string cause = ytdlp_cookie_cause(run.stderr_text, source);
    // A recognised cookie cause wins over a timeout and the exit code, and it is the only branch
    // that sets `problem`.
    if (!cause.empty()) {
        finding.problem =
            "No link plays through yt-dlp until the \"browser_cookie_source\" in rivulo's "
            "configuration is mended: " +
            cause;
        finding.log_line = "Cookie source " + named + " cannot be used: " + cause;
    } else if (run.timed_out) {
        finding.log_line = "Cookie source " + named + ": yt-dlp did not finish reading the cookies (" + run.error_text +
                           "); links will tell";
    } else if (run.exit_code == 0 || run.stderr_text.find("at least one URL") != std::string::npos) {
        // With the cookies read, yt-dlp stops only for want of an address.
        finding.log_line = "Cookie source " + named + ": yt-dlp reads its cookies";
    } else {
        // Any other ended run logs its error and, when stderr has text, its last meaningful line.
        finding.log_line = "Cookie source " + named + ": yt-dlp's check ended (" + run.error_text + ")" +
                           (run.stderr_text.empty() ? std::string() : ": " + quoted_last_line(run.stderr_text));
    }
    return finding;
}

CookieSourceCheck::CookieSourceCheck(std::string ytdlp_path, std::string source, int32_t timeout_ms) {
    try {
        // The lambda owns its copies of path and source; finding_ is written on the thread.
        thread_ = std::thread([this, path = std::move(ytdlp_path), source = std::move(source), timeout_ms] {
            const ProcessResult run = run_process(cookie_check_args(path, source), timeout_ms, {}, nullptr, &cancel_);
            // A cancelled run leaves finding_ empty. done_ is stored after finding_, so a take()
            // that sees it set finds the finding complete.
            if (!cancel_.load()) finding_ = cookie_source_finding(run, source);
            done_.store(true);
        });
    } catch (const std::system_error& e) {
        // Without the check the links still say what yt-dlp refuses.
        finding_.log_line = std::string("Cookie source not checked: no thread for it (") + e.what() + ")";
        // With no thread, the finding is ready at once and thread_ is never joinable.
        done_.store(true);
    }
}

CookieSourceCheck::~CookieSourceCheck() {
    // The cancel flag is set before the join so that run_process, which watches it, can end the
    // run.
    cancel_.store(true);
    if (thread_.joinable()) thread_.join();
}

std::optional<CookieSourceFinding> CookieSourceCheck::take() {
    // Nothing is returned before the thread is done, or after a first take.
    if (taken_ || !done_.load()) return std::nullopt;
    taken_ = true;
    // Once done_ is set the thread's work is finished, so this join only waits for the thread to
    // exit.
    if (thread_.joinable()) thread_.join();
    // finding_ is moved out; taken_ keeps a second call from returning what is left.
    return std::move(finding_);
}

}  // namespace kelvane::plugin::rivulo
