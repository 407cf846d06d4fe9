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
    : ytdlp_path_(std::move(ytdlp_path)), logger_(std::move(logger)), timeout_ms_(timeout_ms) {}

Resolver::~Resolver() {
    {
        std::lock_guard lock(jobs_lock_);
        for (auto& [key, job] : jobs_) {
            job->cancel.store(true);
            job->process.terminate();
        }
    }
    std::map<JobKey, std::unique_ptr<ResolveJob>> jobs;
    {
        std::lock_guard lock(jobs_lock_);
        jobs.swap(jobs_);
    }
    for (auto& [key, job] : jobs) {
        if (job->worker.joinable()) job->worker.join();
    }
    log(0, "Resolver destroyed, all workers joined");
}

void Resolver::log(int32_t level, const std::string& text) const {
    if (logger_) logger_(level, text.c_str());
}

void Resolver::start(const ResolveRequest& request, uint64_t session_id, uint64_t generation) {
    reap_finished();
    const JobKey key{session_id, generation};
    {
        std::lock_guard lock(jobs_lock_);
        if (jobs_.count(key) != 0) {
            warn("Resolve refused: " + key_text(session_id, generation) + " is still running");
            return;
        }
        auto job = std::make_unique<ResolveJob>();
        job->session_id = session_id;
        job->generation = generation;
        try {
            // Started under the lock: the worker's first look-up waits until
            // the job is in the table.
            job->worker = std::thread(&Resolver::run_job, this, key, request);
        } catch (const std::system_error&) {
            ResolveCompletion c;
            c.generation = generation;
            c.session_id = session_id;
            c.failed = true;
            c.error.kind = ErrorKind::resolve_failed;
            c.error.message = failure_text(ErrorKind::resolve_failed).message;
            c.error.detail = "could not start a worker thread";
            c.error.retryable = true;
            push_completion(std::move(c));
            warn("Resolve failed: could not start a worker thread (" + key_text(session_id, generation) + ")");
            return;
        }
        jobs_.emplace(key, std::move(job));
        // Still under the lock, so the line comes before any of the worker's.
        log(0, "Resolve started: " + key_text(session_id, generation) +
                   " url=" + loggable_address(request.url, kLoggedPageAddressBytes));
    }
}

void Resolver::cancel(uint64_t session_id, uint64_t generation) {
    std::lock_guard lock(jobs_lock_);
    auto it = jobs_.find({session_id, generation});
    if (it == jobs_.end()) return;
    it->second->cancel.store(true);
    it->second->process.terminate();
    log(0, "Resolve cancelled: " + key_text(session_id, generation));
}

void Resolver::take_completions(std::vector<ResolveCompletion>& out) {
    {
        std::lock_guard lock(completions_lock_);
        out.swap(completions_);
        completions_.clear();
    }
    reap_finished();
}

void Resolver::push_completion(ResolveCompletion completion) {
    std::lock_guard lock(completions_lock_);
    completions_.push_back(std::move(completion));
}

void Resolver::reap_finished() {
    std::vector<std::unique_ptr<ResolveJob>> finished;
    {
        std::lock_guard lock(jobs_lock_);
        for (auto it = jobs_.begin(); it != jobs_.end();) {
            if (it->second->done.load()) {
                finished.push_back(std::move(it->second));
                it = jobs_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& job : finished) {
        if (job->worker.joinable()) job->worker.join();
    }
}

void Resolver::run_job(JobKey key, ResolveRequest request) {
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    ResolveJob* job = nullptr;
    {
        std::lock_guard lock(jobs_lock_);
        auto it = jobs_.find(key);
        if (it == jobs_.end()) return;
        job = it->second.get();
    }

    ResolveCompletion c;
    c.session_id = key.first;
    c.generation = key.second;
    if (job->cancel.load()) {
        c.failed = true;
        c.error.kind = ErrorKind::cancelled;
        c.error.message = "Resolve cancelled before starting";
        push_completion(std::move(c));
        job->done.store(true);
        return;
    }

    const std::vector<std::string> args = build_ytdlp_args(ytdlp_path_, request);
    log(0, "Running: " + loggable_command_line(args));
    ProcessResult run = run_process(args, timeout_ms_, std::string(), &job->process, &job->cancel);
    const auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
    const std::string ms = std::to_string(elapsed_ms);
    const std::string excerpt(utf8_prefix(run.stderr_text, kStderrExcerptBytes));

    // Logged once the completion is queued and the job marked done.
    int32_t after_level = -1;
    std::string after_text;

    if (job->cancel.load()) {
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
    push_completion(std::move(c));
    job->done.store(true);
    if (after_level >= 0) log(after_level, after_text);
}

}  // namespace kelvane::plugin::rivulo
