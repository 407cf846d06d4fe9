#include "rivulo/playback/resolver.h"

#include <chrono>
#include <system_error>

#include "plugin_support/utf8_cut.h"
#include "rivulo/model/loggable_address.h"
#include "rivulo/playback/ytdlp_invocation.h"
#include "rivulo/playback/ytdlp_output.h"

namespace kelvane::plugin::rivulo {

namespace {

constexpr size_t kStderrExcerptBytes = 500;

struct KindText {
    const char* message;
    bool retryable;
};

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

std::string key_text(uint64_t session_id, uint64_t generation) {
    return "session=" + std::to_string(session_id) + " gen=" + std::to_string(generation);
}

}  // namespace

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
    jobs_.reap();
    if (jobs_.contains(key)) {
        warn("Resolve refused: " + key_text(session_id, generation) + " is still running");
        return;
    }
    // Before the worker exists, so the line comes before any of the worker's.
    log(0, "Resolve started: " + key_text(session_id, generation) +
               " url=" + loggable_address(request.url, kLoggedPageAddressBytes));
    const JobStart outcome = jobs_.start(key, [this, request](ResolveJobs::Job& job) { run_job(job, request); });
    if (outcome == JobStart::started) return;
    ResolveCompletion c;
    c.generation = generation;
    c.session_id = session_id;
    c.failed = true;
    c.error.kind = ErrorKind::resolve_failed;
    c.error.message = failure_text(ErrorKind::resolve_failed).message;
    c.error.detail = "could not start a worker thread";
    c.error.retryable = true;
    jobs_.queue(std::move(c));
    warn("Resolve failed: could not start a worker thread (" + key_text(session_id, generation) + ")");
}

void Resolver::cancel(uint64_t session_id, uint64_t generation) {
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
    if (job.cancel.load()) {
        c.failed = true;
        c.error.kind = ErrorKind::cancelled;
        c.error.message = "Resolve cancelled before starting";
        jobs_.finish(job, std::move(c));
        return;
    }

    const std::vector<std::string> args = build_ytdlp_args(ytdlp_path_, request);
    log(0, "Running: " + loggable_command_line(args));
    ProcessResult run = run_process(args, timeout_ms_, std::string(), &job.extra, &job.cancel);
    const auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
    const std::string ms = std::to_string(elapsed_ms);
    const std::string excerpt(utf8_prefix(run.stderr_text, kStderrExcerptBytes));

    // Logged once the completion is queued and the job marked done.
    int32_t after_level = -1;
    std::string after_text;

    if (job.cancel.load()) {
        c.failed = true;
        c.error.kind = ErrorKind::cancelled;
        c.error.message = "Resolve cancelled";
        c.error.stderr_excerpt = excerpt;
    } else if (run.timed_out) {
        c.failed = true;
        c.error.kind = ErrorKind::resolve_failed;
        c.error.message = "yt-dlp timed out";
        c.error.detail = run.error_text;
        c.error.stderr_excerpt = excerpt;
        c.error.retryable = true;
        after_level = 1;
        after_text = "Resolve timed out after " + ms + " ms";
    } else if (run.ok) {
        log(0,
            "yt-dlp completed in " + ms + " ms, parsing JSON (" + std::to_string(run.stdout_text.size()) + " bytes)");
        ResolveOutcome outcome = parse_ytdlp_json(run.stdout_text, request.url);
        if (outcome.ok) {
            const ResolveResult& r = outcome.result;
            std::string line =
                "Resolved: \"" + r.title + "\" \xE2\x80\x94 " + std::to_string(r.variants.size()) + " variants";
            if (r.default_variant >= 0 && static_cast<size_t>(r.default_variant) < r.variants.size()) {
                line += ", default: " + r.variants[static_cast<size_t>(r.default_variant)].label;
            }
            line += " (" + ms + " ms)";
            log(0, line);
            c.result = std::move(outcome.result);
        } else {
            c.failed = true;
            c.error = std::move(outcome.error);
            c.error.stderr_excerpt = excerpt;
            c.error.exit_code = -1;
            c.error.retryable = false;
            after_level = 1;
            after_text = "JSON parse failed: " + c.error.detail;
        }
    } else {
        const ErrorKind kind = classify_ytdlp_stderr(run.stderr_text);
        const KindText text = failure_text(kind);
        c.failed = true;
        c.error.kind = kind;
        c.error.message = text.message;
        c.error.detail = run.error_text;
        c.error.stderr_excerpt = excerpt;
        c.error.exit_code = run.exit_code;
        c.error.retryable = text.retryable;
        after_level = 1;
        after_text = "Resolve failed (" + ms + " ms): " + run.error_text;
    }
    jobs_.finish(job, std::move(c));
    if (after_level >= 0) log(after_level, after_text);
}

}  // namespace kelvane::plugin::rivulo
