#include "rivulo/artwork/artwork_loader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "plugin_support/utf8_cut.h"
#include "rivulo/artwork/artwork_address.h"
#include "rivulo/artwork/artwork_decode.h"
#include "rivulo/artwork/artwork_fetch.h"

namespace kelvane::plugin::rivulo {
namespace {

constexpr size_t short_line = 127;
constexpr size_t long_line = 255;

bool is_set(const std::atomic<bool>& flag) {
    return flag.load(std::memory_order_acquire);
}

}  // namespace

ArtworkLoader::ArtworkLoader(ServiceLogger logger, ArtworkSettings settings, WorkerLauncher launcher)
    : logger_(std::move(logger)), settings_(std::move(settings)), jobs_(std::move(launcher)) {}

ArtworkLoader::~ArtworkLoader() = default;

bool ArtworkLoader::request(const std::string& url) {
    if (url.empty()) return false;
    const JobStart outcome = jobs_.start(
        next_serial_++, [this, url](ArtworkJobs::Job& job) { run(job, url); }, max_unfinished);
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
    const auto finish = [&]() { jobs_.finish(job, std::move(completion)); };
    if (is_set(job.cancel)) return finish();

    const std::string address = artwork_fetch_address(url, settings_.thumbnail_host);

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
        log(1, long_line, "Artwork fetch failed: %s", fetch.error.c_str());
        return finish();
    }
    if (is_set(job.cancel)) return finish();

    ArtworkDecode decode = decode_artwork(fetch.bytes, settings_.max_side);
    if (decode.ok) {
        completion.ok = true;
        completion.image = std::move(decode.image);
        log(0, short_line, "Artwork loaded: %dx%d", completion.image.width, completion.image.height);
    } else {
        log(1, long_line, "Artwork decode failed (%d bytes): %s", static_cast<int>(fetch.bytes.size()),
            decode.error.c_str());
    }
    finish();
}

void ArtworkLoader::log(int level, size_t limit, const char* format, ...) const {
    if (!logger_) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    const std::string cut(utf8_prefix(line, limit));
    logger_(level, cut.c_str());
}

}  // namespace kelvane::plugin::rivulo
