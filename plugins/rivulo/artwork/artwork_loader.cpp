#include "rivulo/artwork/artwork_loader.h"

#include <algorithm>
#include <utility>

#include "plugin_support/log_sinks.h"
#include "rivulo/artwork/artwork_address.h"
#include "rivulo/artwork/artwork_decode.h"
#include "rivulo/artwork/artwork_fetch.h"

namespace kelvane::plugin::rivulo {
namespace {

constexpr size_t kShortLineBytes = 128;
constexpr size_t kLongLineBytes = 256;

bool is_set(const std::atomic<bool>& flag) {
    return flag.load(std::memory_order_acquire);
}

}  // namespace

ArtworkLoader::ArtworkLoader(ServiceLogger logger, ArtworkSettings settings, WorkerLauncher launcher)
    : short_log_(level_callback_sink(std::move(logger)), kShortLineBytes),
      long_log_(short_log_.with_buffer(kLongLineBytes)),
      settings_(std::move(settings)),
      launcher_(launcher ? std::move(launcher) : WorkerLauncher(launch_std_thread)) {}

ArtworkLoader::~ArtworkLoader() {
    std::vector<std::unique_ptr<Job>> all;
    {
        std::lock_guard lock(jobs_mutex_);
        for (auto& job : jobs_) job->cancel.store(true, std::memory_order_release);
        all = std::move(jobs_);
        jobs_.clear();
    }
    for (auto& job : all) {
        if (job->worker.joinable()) job->worker.join();
    }
}

bool ArtworkLoader::request(const std::string& url) {
    if (url.empty()) return false;
    reap();
    Job* record = nullptr;
    {
        std::lock_guard lock(jobs_mutex_);
        const auto running =
            std::count_if(jobs_.begin(), jobs_.end(), [](const auto& job) { return !is_set(job->done); });
        if (static_cast<size_t>(running) >= max_unfinished) return false;
        jobs_.push_back(std::make_unique<Job>(url));
        record = jobs_.back().get();
    }
    std::thread worker;
    try {
        worker = launcher_([this, record]() { run(*record); });
    } catch (...) {
        // std::system_error from std::thread, or bad_alloc: handled below.
    }
    if (!worker.joinable()) {
        std::lock_guard lock(jobs_mutex_);
        std::erase_if(jobs_, [record](const auto& job) { return job.get() == record; });
        return false;
    }
    // Only the host thread reads or writes the thread member, so it may be set
    // while the worker already runs.
    record->worker = std::move(worker);
    return true;
}

void ArtworkLoader::take_completions(std::vector<ArtworkCompletion>& out) {
    out.clear();
    {
        std::lock_guard lock(completions_mutex_);
        out.swap(completions_);
    }
    reap();
}

void ArtworkLoader::cancel_all() {
    std::lock_guard lock(jobs_mutex_);
    for (auto& job : jobs_) job->cancel.store(true, std::memory_order_release);
}

size_t ArtworkLoader::unfinished() const {
    std::lock_guard lock(jobs_mutex_);
    return static_cast<size_t>(
        std::count_if(jobs_.begin(), jobs_.end(), [](const auto& job) { return !is_set(job->done); }));
}

// Threads are joined outside the job mutex: a worker takes it to mark itself done.
void ArtworkLoader::reap() {
    std::vector<std::unique_ptr<Job>> finished;
    {
        std::lock_guard lock(jobs_mutex_);
        for (auto it = jobs_.begin(); it != jobs_.end();) {
            if (is_set((*it)->done)) {
                finished.push_back(std::move(*it));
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

void ArtworkLoader::run(Job& job) {
    ArtworkCompletion completion;
    completion.url = job.url;
    const auto finish = [&]() {
        {
            std::lock_guard lock(completions_mutex_);
            completions_.push_back(std::move(completion));
        }
        std::lock_guard lock(jobs_mutex_);
        job.done.store(true, std::memory_order_release);
    };
    if (is_set(job.cancel)) return finish();

    const std::string address = artwork_fetch_address(job.url, settings_.thumbnail_host);

    // A larger cover first where the service offers one; any failure there
    // falls back to the address as given, silently.
    if (const std::string larger = larger_artwork_variant(address); !larger.empty()) {
        ArtworkFetch fetch = fetch_artwork(larger, &job.cancel, settings_.web);
        if (fetch.ok) {
            ArtworkDecode decode = decode_artwork(fetch.bytes, settings_.max_side);
            if (decode.ok) {
                completion.ok = true;
                completion.image = std::move(decode.image);
                return finish();
            }
        }
    }
    if (is_set(job.cancel)) return finish();

    ArtworkFetch fetch = fetch_artwork(address, &job.cancel, settings_.web);
    if (!fetch.ok) {
        long_log_.warnf("Artwork fetch failed: %s", fetch.error.c_str());
        return finish();
    }
    if (is_set(job.cancel)) return finish();

    ArtworkDecode decode = decode_artwork(fetch.bytes, settings_.max_side);
    if (decode.ok) {
        completion.ok = true;
        completion.image = std::move(decode.image);
        short_log_.infof("Artwork loaded: %dx%d", completion.image.width, completion.image.height);
    } else {
        long_log_.warnf("Artwork decode failed (%d bytes): %s", static_cast<int>(fetch.bytes.size()),
                        decode.error.c_str());
    }
    finish();
}

}  // namespace kelvane::plugin::rivulo
