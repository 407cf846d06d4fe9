/*
 * Runs yt-dlp on a worker per request and turns each run into one ResolveCompletion. start reaps,
 * refuses a pair still held by jobs_, logs, and hands run_job to jobs_. run_job checks the cancel
 * flag and builds the arguments. It runs the child with the job's ProcessSlot and cancel flag, so
 * cancel() and the terminate callback can kill it. complete then sorts the run into cancel,
 * time-out, failed run, unreadable JSON or success. The completion is queued with jobs_.finish
 * before the late log line, and take_completions passes queued completions to the host thread.
 */
#include "rivulo/playback/resolver.h"

#include <chrono>
#include <system_error>

#include "plugin_support/utf8_cut.h"
#include "rivulo/model/loggable_address.h"
#include "rivulo/playback/failure_causes.h"
#include "rivulo/playback/ytdlp_invocation.h"
#include "rivulo/playback/ytdlp_output.h"

namespace kelvane::plugin::rivulo {

namespace {

// The byte budget passed to utf8_prefix for both the stderr excerpt and its last line.
constexpr size_t kStderrExcerptBytes = 500;

struct KindText {
    const char* message;
    bool retryable;
};

// Kinds with no case here, resolve_failed and cancelled among them, get the generic message and
// false. Only mark_run_failed uses the flag; resolve_failure and mark_timed_out set retryable
// themselves.
KindText failure_text(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::unsupported_url:
            return {"URL not supported or video unavailable", false};
        case ErrorKind::authentication_required:
            return {"Authentication required \xE2\x80\x94 try enabling browser cookies", true};
        case ErrorKind::rate_limited:
            return {"Rate limited by server \xE2\x80\x94 try again later", true};
        case ErrorKind::network:
            return {"Network error \xE2\x80\x94 check your connection", true};
        default:
            return {"Failed to resolve URL", false};
    }
}

// Session 7 with generation 2 gives "session=7 gen=2".
std::string key_text(uint64_t session_id, uint64_t generation) {
    return "session=" + std::to_string(session_id) + " gen=" + std::to_string(generation);
}

// A job that never ran yt-dlp to its end: it may well succeed when tried again.
ResolveCompletion resolve_failure(const JobKey& key, const std::string& detail) {
    ResolveCompletion c;
    c.generation = key.generation;
    c.session_id = key.session_id;
    c.failed = true;
    c.error.kind = ErrorKind::resolve_failed;
    // Only the message comes from failure_text; retryable is set to true below, where failure_text
    // would give false for this kind.
    c.error.message = failure_text(ErrorKind::resolve_failed).message;
    c.error.detail = detail;
    c.error.retryable = true;
    return c;
}

// Sets only failed, kind and message; complete adds the stderr excerpt and last line when yt-dlp
// did run.
void mark_cancelled(ResolveCompletion& c, const char* message) {
    c.failed = true;
    c.error.kind = ErrorKind::cancelled;
    c.error.message = message;
}

// Retryable whatever yt-dlp wrote; detail carries run_process's text, e.g. "Process timed out
// after 30000 ms" with the default limit.
void mark_timed_out(ResolveCompletion& c, const ProcessResult& run, const std::string& excerpt) {
    c.failed = true;
    c.error.kind = ErrorKind::resolve_failed;
    c.error.message = "yt-dlp timed out";
    c.error.detail = run.error_text;
    c.error.stderr_excerpt = excerpt;
    c.error.retryable = true;
}

// A run that ended badly: what yt-dlp's own messages say decides the kind,
// and the cause they name stands beside the kind's message.
void mark_run_failed(ResolveCompletion& c, const ProcessResult& run, const ResolveRequest& request,
                     const std::string& excerpt) {
    // The kind is the first fragment of kStderrRules found in stderr. After that, at most one
    // cause changes the message, checked in this order: not found, then the cookie cause, then the
    // network cause, then the unsupported-URL cause.
    const ErrorKind kind = classify_ytdlp_stderr(run.stderr_text);
    const KindText text = failure_text(kind);
    c.failed = true;
    c.error.kind = kind;
    c.error.message = text.message;
    // Looked for only when the request used browser cookies; otherwise it stays empty and the
    // later branches decide.
    const std::string cookie_cause = request.use_browser_cookies
                                         ? ytdlp_cookie_cause(run.stderr_text, request.browser_cookie_source)
                                         : std::string();
    // Both fragments this test looks for head kStderrRules, so the kind here is always
    // unsupported_url; only its message is replaced.
    if (ytdlp_says_not_found(run.stderr_text)) {
        c.error.message =
            "Link not found: the server answered that nothing is at this address (HTTP 404). Check the link";
    } else if (!cookie_cause.empty()) {
        c.error.message += ": " + cookie_cause;
    } else if (kind == ErrorKind::network) {
        c.error.message += ": " + ytdlp_network_cause(run.stderr_text, request.url);
    } else if (kind == ErrorKind::unsupported_url) {
        c.error.message += ": " + ytdlp_unsupported_cause(run.stderr_text);
    }
    c.error.detail = run.error_text;
    c.error.stderr_excerpt = excerpt;
    // -1 when the child did not exit by itself, as ProcessResult keeps it.
    c.error.exit_code = run.exit_code;
    c.error.retryable = text.retryable;
}

// Output that is not what yt-dlp writes for a page is not worth a retry.
void mark_unreadable_output(ResolveCompletion& c, ResolveError error, const std::string& excerpt) {
    c.failed = true;
    // Kind, message and detail come from parse_ytdlp_json's error; that detail also ends up in
    // complete's late log line.
    c.error = std::move(error);
    c.error.stderr_excerpt = excerpt;
    c.error.exit_code = -1;
    c.error.retryable = false;
}

// Title X, 3 variants, default index 1 labelled 720p and ms "840" give a line naming "X", then "3
// variants, default: 720p (840 ms)".
std::string resolved_line(const ResolveResult& r, const std::string& ms) {
    std::string line = "Resolved: \"" + r.title + "\" \xE2\x80\x94 " + std::to_string(r.variants.size()) + " variants";
    // A negative or out-of-range default index leaves the label out.
    if (r.default_variant >= 0 && static_cast<size_t>(r.default_variant) < r.variants.size()) {
        line += ", default: " + r.variants[static_cast<size_t>(r.default_variant)].label;
    }
    return line + " (" + ms + " ms)";
}

}  // namespace

// The lambda given to jobs_ kills a job's yt-dlp through the job's ProcessSlot; with no child in
// the slot, terminate returns false and does nothing.
Resolver::Resolver(std::string ytdlp_path, ServiceLogger logger, int32_t timeout_ms)
    : ytdlp_path_(std::move(ytdlp_path)),
      logger_(std::move(logger)),
      timeout_ms_(timeout_ms),
      jobs_({}, [](ResolveJobs::Job& job) { job.extra.terminate(); }) {}

Resolver::~Resolver() {
    jobs_.stop_all();
    log(0, "Resolver destroyed, all workers joined");
}

void Resolver::log(int32_t level, const std::string& text) const {
    if (logger_) logger_(level, text.c_str());
}

void Resolver::start(const ResolveRequest& request, uint64_t session_id, uint64_t generation) {
    const JobKey key{session_id, generation};
    // Reaping first clears ended jobs, so the contains check below sees only jobs still held.
    jobs_.reap();
    if (jobs_.contains(key)) {
        warn("Resolve refused: " + key_text(session_id, generation) + " is still running");
        return;
    }
    // Before the worker exists, so the line comes before any of the worker's.
    log(0, "Resolve started: " + key_text(session_id, generation) +
               " url=" + loggable_address(request.url, kLoggedPageAddressBytes));
    const JobStart outcome = jobs_.start(
        key, [this, request](ResolveJobs::Job& job) { run_job(job, request); },
        [this, key](const std::string& reason) {
            warn("Resolve failed: " + reason + " (" + key_text(key.session_id, key.generation) + ")");
            return resolve_failure(key, reason);
        });
    // Any outcome other than started queues a resolve_failure here, so the pair still gets its one
    // completion.
    if (outcome == JobStart::started) return;
    jobs_.queue(resolve_failure(key, "could not start a worker thread"));
    warn("Resolve failed: could not start a worker thread (" + key_text(session_id, generation) + ")");
}

void Resolver::cancel(uint64_t session_id, uint64_t generation) {
    // Logs only when jobs_ reports that it knew the pair; the completion itself still comes from
    // the worker.
    if (jobs_.cancel({session_id, generation})) log(0, "Resolve cancelled: " + key_text(session_id, generation));
}

void Resolver::take_completions(std::vector<ResolveCompletion>& out) {
    jobs_.take(out);
}

void Resolver::run_job(ResolveJobs::Job& job, const ResolveRequest& request) {
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();

    ResolveCompletion c;
    c.session_id = job.key.session_id;
    c.generation = job.key.generation;
    // A cancel that lands before the worker starts skips yt-dlp entirely, so this completion
    // carries no stderr.
    if (job.cancel.load()) {
        mark_cancelled(c, "Resolve cancelled before starting");
        jobs_.finish(job, std::move(c));
        return;
    }

    const std::vector<std::string> args = build_ytdlp_args(ytdlp_path_, request);
    log(0, "Running: " + loggable_command_line(args));
    // The slot lets cancel() kill yt-dlp mid-run, and the flag is polled between waits; an empty
    // working directory keeps the caller's.
    const ProcessResult run = run_process(args, timeout_ms_, std::string(), &job.extra, &job.cancel);
    const auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();

    // The flag is read again after the run, so a cancel during the run wins over anything the run
    // reported, success included.
    const LateLine late = complete(c, run, request, std::to_string(elapsed_ms), job.cancel.load());
    jobs_.finish(job, std::move(c));
    if (late.level >= 0) log(late.level, late.text);
}

Resolver::LateLine Resolver::complete(ResolveCompletion& c, const ProcessResult& run, const ResolveRequest& request,
                                      const std::string& ms, bool cancelled) const {
    // Computed once, because every failure path stores both.
    const std::string excerpt(utf8_prefix(run.stderr_text, kStderrExcerptBytes));
    const std::string said_last(utf8_prefix(last_line(run.stderr_text), kStderrExcerptBytes));
    // A killed child also has ok false, so cancel and time-out are tested before the failed-run
    // case; otherwise they would be sorted by their stderr.
    if (cancelled) {
        mark_cancelled(c, "Resolve cancelled");
        c.error.stderr_excerpt = excerpt;
        c.error.stderr_last_line = said_last;
        // No late line: cancel() has already logged when it found the pair.
        return {};
    }
    if (run.timed_out) {
        mark_timed_out(c, run, excerpt);
        c.error.stderr_last_line = said_last;
        return {1, "Resolve timed out after " + ms + " ms"};
    }
    if (!run.ok) {
        mark_run_failed(c, run, request, excerpt);
        c.error.stderr_last_line = said_last;
        return {1, "Resolve failed (" + ms + " ms): " + run.error_text};
    }
    log(0, "yt-dlp completed in " + ms + " ms, parsing JSON (" + std::to_string(run.stdout_text.size()) + " bytes)");
    ResolveOutcome outcome = parse_ytdlp_json(run.stdout_text, request.url);
    if (!outcome.ok) {
        mark_unreadable_output(c, std::move(outcome.error), excerpt);
        c.error.stderr_last_line = said_last;
        return {1, "JSON parse failed: " + c.error.detail};
    }
    log(0, resolved_line(outcome.result, ms));
    c.result = std::move(outcome.result);
    return {};
}

}  // namespace kelvane::plugin::rivulo
