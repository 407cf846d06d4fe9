#pragma once
// Turns web page addresses into stream variants by running yt-dlp, one worker
// thread per request, and hands each finished request back as a
// ResolveCompletion keyed by session id and generation. The plug-in builds
// one (when yt-dlp was found) and its playback sessions share it; the host
// thread starts, cancels and drains, workers do the rest.
#include <cstdint>
#include <string>
#include <vector>

#include "rivulo/model/playback_records.h"
#include "rivulo/model/service_logger.h"
#include "rivulo/model/worker_jobs.h"
#include "rivulo/playback/process_runner.h"

namespace kelvane::plugin::rivulo {

class Resolver {
public:
    static constexpr int32_t kDefaultTimeoutMs = 30000;

    // Starts nothing. The logger may be empty (silence). The time limit of
    // each yt-dlp run is a parameter for tests; the plug-in keeps the default.
    Resolver(std::string ytdlp_path, ServiceLogger logger, int32_t timeout_ms = kDefaultTimeoutMs);
    // Cancels every request, kills every running yt-dlp, joins every worker
    // and drops what was not taken. Blocks until the last worker has ended.
    ~Resolver();
    Resolver(const Resolver&) = delete;
    Resolver& operator=(const Resolver&) = delete;

    // Queues a resolve and returns at once; exactly one completion for the
    // pair follows (unless the resolver is destroyed first). A pair that is
    // still running is refused with a warning.
    void start(const ResolveRequest& request, uint64_t session_id, uint64_t generation);
    // Marks the request cancelled and kills its yt-dlp at once; unknown pairs
    // are ignored. The request still completes, failed with kind cancelled.
    void cancel(uint64_t session_id, uint64_t generation);
    // Replaces `out` with every queued completion in the order the workers
    // finished, then joins finished workers.
    void take_completions(std::vector<ResolveCompletion>& out);

    const std::string& ytdlp_path() const { return ytdlp_path_; }

private:
    // Each job carries the yt-dlp it runs, so a cancel can kill it at once.
    using ResolveJobs = WorkerJobs<ResolveCompletion, ProcessSlot>;

    // A line logged once the completion is queued and the job marked done.
    struct LateLine {
        int32_t level = -1;  // below 0: none
        std::string text;
    };

    void run_job(ResolveJobs::Job& job, const ResolveRequest& request);
    // Fills `c` from a finished yt-dlp run for `request` that took `ms` milliseconds.
    LateLine complete(ResolveCompletion& c, const ProcessResult& run, const ResolveRequest& request,
                      const std::string& ms, bool cancelled) const;
    void log(int32_t level, const std::string& text) const;
    void warn(const std::string& text) const { log(1, text); }

    std::string ytdlp_path_;
    ServiceLogger logger_;
    int32_t timeout_ms_;
    // Last: its destructor joins the workers while the path and logger exist.
    ResolveJobs jobs_;
};

}  // namespace kelvane::plugin::rivulo
