#pragma once
// Fetches cover images over HTTP or HTTPS and decodes them to RGBA pixels,
// each on a worker thread of its own (at most four unfinished), and queues the
// outcomes for the host thread, which moves them into the artwork cache once
// per frame. Workers log through the logger on their own threads.
//
// A worker holds its own job record and marks exactly that record done, so
// reaping joins only threads that have finished, even with two jobs for one
// address. The cancel flag and a 30 s overall deadline are also checked while
// a body arrives, so a stalled image server cannot hold the shutdown; bodies
// over 8 MiB and pictures over 2048 x 2048 are refused.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugin_support/logger.h"
#include "rivulo/artwork/artwork_image.h"
#include "rivulo/model/service_logger.h"
#include "rivulo/model/worker_jobs.h"
#include "rivulo/search/video_service_addresses.h"
#include "rivulo/web/https_get.h"

namespace kelvane::plugin::rivulo {

// Connection 8 s, read 10 s, 30 s for the whole fetch, redirects followed
// (to any server, either scheme), bodies up to 8 MiB.
inline WebClientSettings artwork_client_settings() {
    WebClientSettings settings;
    settings.connection_timeout = std::chrono::seconds(8);
    settings.read_timeout = std::chrono::seconds(10);
    settings.write_timeout = std::chrono::seconds(5);
    settings.deadline = std::chrono::milliseconds(30000);
    settings.max_body_bytes = 8u << 20;
    settings.max_redirects = 20;
    return settings;
}

struct ArtworkSettings {
    // The video service's thumbnail server, whose WebP addresses are fetched as JPEG.
    std::string thumbnail_host = VideoServiceAddresses{}.thumbnails.host;
    WebClientSettings web = artwork_client_settings();
    int max_side = 2048;  // pixels, in either direction
};

class ArtworkLoader {
public:
    static constexpr size_t max_unfinished = 4;

    // `launcher` makes the worker threads; empty means std::thread.
    explicit ArtworkLoader(ServiceLogger logger, ArtworkSettings settings = {}, WorkerLauncher launcher = {});
    // Cancels every job and waits for every worker.
    ~ArtworkLoader();

    ArtworkLoader(const ArtworkLoader&) = delete;
    ArtworkLoader& operator=(const ArtworkLoader&) = delete;

    // Host thread. False for an empty address, while four fetches are
    // unfinished, or when no worker thread could be made; true when a worker
    // started, which then queues exactly one completion.
    [[nodiscard]] bool request(const std::string& url);
    // Host thread: `out` receives every queued completion in the order the
    // workers finished (what it held is dropped); then finished jobs are joined.
    void take_completions(std::vector<ArtworkCompletion>& out);
    // Asks every worker to stop; each still queues its (failed) completion.
    void cancel_all();

    // Jobs whose worker has not yet marked its record done. A worker does that
    // just after it queues its completion, under the other mutex, so a
    // completion already taken may still count here for a moment.
    size_t unfinished() const;

private:
    // Keyed by a serial number: two fetches of one address may run at once.
    using ArtworkJobs = WorkerJobs<ArtworkCompletion, NoJobExtra, uint64_t, std::hash<uint64_t>>;

    void run(ArtworkJobs::Job& job, const std::string& url);

    // Short lines are cut to 127 bytes, lines carrying an error text to 255.
    Logger short_log_;
    Logger long_log_;
    ArtworkSettings settings_;
    uint64_t next_serial_ = 0;
    // Last: its destructor joins the workers while the settings still exist.
    ArtworkJobs jobs_;
};

}  // namespace kelvane::plugin::rivulo
