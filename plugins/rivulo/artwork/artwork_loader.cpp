/*
 * Runs one background job per requested cover through ArtworkJobs. The job rewrites the address
 * and tries the larger variant first, then the address itself, and decodes the bytes. It then
 * hands a single ArtworkCompletion to jobs_.finish, which take_completions later collects. When a
 * job is not started, the failure callback builds an ok-false completion for the address. Both
 * loggers write to the same sink, with line buffers of different sizes.
 */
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
      jobs_(std::move(launcher)) {}

ArtworkLoader::~ArtworkLoader() = default;

bool ArtworkLoader::request(const std::string& url) {
    // An empty address starts no job and returns false.
    if (url.empty()) return false;
    // Each job gets a fresh serial, and the lambdas copy url, so the caller's string need not
    // outlive the call; they also capture this, so jobs use this loader's members.
    const JobStart outcome = jobs_.start(
        next_serial_++, [this, url](ArtworkJobs::Job& job) { run(job, url); },
        [this, url](const std::string& reason) {
            long_log_.warnf("Artwork load failed: %s", reason.c_str());
            ArtworkCompletion failed;
            failed.url = url;
            return failed;
        },
        max_unfinished);
    // Only a started job counts; any other outcome of jobs_.start, such as one limited by
    // max_unfinished, returns false.
    return outcome == JobStart::started;
}

void ArtworkLoader::take_completions(std::vector<ArtworkCompletion>& out) {
    jobs_.take(out);
}

void ArtworkLoader::cancel_all() {
    jobs_.cancel_all();
}

size_t ArtworkLoader::unfinished() const {
    return jobs_.unfinished();
}

void ArtworkLoader::run(ArtworkJobs::Job& job, const std::string& url) {
    ArtworkCompletion completion;
    completion.url = url;
    // Every path ends in finish, which moves the completion out, so each job hands back exactly
    // one completion; its url stays the requested one, not the rewritten one.
    const auto finish = [&]() { jobs_.finish(job, std::move(completion)); };
    if (is_set(job.cancel)) return finish();

    const std::string address = artwork_fetch_address(url, settings_.thumbnail_host);

    // A larger cover first where the service offers one; any failure there
    // falls back to the address as given, silently.
    if (const std::string larger = larger_artwork_variant(address); !larger.empty()) {
        // This attempt passes the cancel flag too; a fetch or decode failure here is not logged
        // and falls through to the plain address.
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
    // Read again so a cancel during the larger attempt skips the second fetch.
    if (is_set(job.cancel)) return finish();

    ArtworkFetch fetch = fetch_artwork(address, &job.cancel, settings_.web);
    if (!fetch.ok) {
        long_log_.warnf("Artwork fetch failed: %s", fetch.error.c_str());
        return finish();
    }
    // A cancel after the bytes arrived skips decoding; the completion goes back with ok false.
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
