/*
 * Runs an httplib server on its own thread that passes each GET path to handle. handle records the
 * request, then answers from a live playlist, a scripted text or the file under the root. Test
 * threads change the fault tables under the same mutex the handler reads them with, and the
 * handler copies its settings out before it sends anything. Stalled bodies wait on released_,
 * which both release_stalls and stop notify.
 */
#include "tests/rivulo/support/media_server.h"

#include <httplib.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/clock.h"

namespace kelvane::tests {
namespace {

std::string content_type_of(const std::string& path) {
    auto ends = [&](const char* suffix) { return path.ends_with(suffix); };
    if (ends(".m3u8")) return "application/vnd.apple.mpegurl";
    if (ends(".ts")) return "video/mp2t";
    if (ends(".mp4") || ends(".m4a")) return "video/mp4";
    if (ends(".mkv")) return "video/x-matroska";
    return "application/octet-stream";
}

bool read_whole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// The first byte a request asks for (0 without a Range header).
size_t range_start(const httplib::Request& req) {
    // A negative first byte is treated as a start of 0.
    if (req.ranges.empty() || req.ranges[0].first < 0) return 0;
    return static_cast<size_t>(req.ranges[0].first);
}

// A stalled body still sends one byte this often: far within any read
// time-out, and far too slow to let a player get anywhere.
constexpr std::chrono::seconds kTrickleInterval{1};

// Counts one body in the server's stalled bodies from its first stall until it
// goes on or ends (the connection may end without another call).
class StallMark {
public:
    explicit StallMark(std::atomic<size_t>& stalled) : stalled_(stalled) {}
    ~StallMark() { leave(); }
    StallMark(const StallMark&) = delete;
    StallMark& operator=(const StallMark&) = delete;
    // exchange makes enter and leave idempotent: a body that stalls again is counted once, and the
    // destructor's leave only undoes a count that is still held.
    void enter() {
        if (!counted_.exchange(true)) ++stalled_;
    }
    void leave() {
        if (counted_.exchange(false)) --stalled_;
    }

private:
    std::atomic<size_t>& stalled_;
    std::atomic<bool> counted_{false};
};

}  // namespace

MediaServer::MediaServer(std::string root) : root_(std::move(root)) {}

MediaServer::~MediaServer() {
    stop();
}

bool MediaServer::start() {
    server_ = std::make_unique<httplib::Server>();
    // One request per connection: nothing lingers in keep-alive when the server stops.
    server_->set_keep_alive_max_count(1);
    // The pattern takes everything after the leading slash as the path, so a bare / matches no
    // route.
    server_->Get(R"(/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
        handle(req.matches[1].str(), &req, &res);
    });
    // A port of 0 or below means binding failed; the listening thread is then never started.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void MediaServer::stop() {
    {
        std::lock_guard lock(mutex_);
        // stopping_ is set and notified before the server stops, so content providers waiting in a
        // stall wake, return false and drop their connection instead of trickling on.
        stopping_ = true;
        released_.notify_all();
    }
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    // stop runs again from the destructor; with server_ reset and the thread joined, that second
    // call does nothing more.
    server_.reset();
}

std::string MediaServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

void MediaServer::stall_after(const std::string& path, size_t bytes) {
    std::lock_guard lock(mutex_);
    stalls_[path] = bytes;
    // A new stall re-arms stalling for every path, including paths released earlier.
    stalls_released_ = false;
}

void MediaServer::release_stalls() {
    std::lock_guard lock(mutex_);
    stalls_released_ = true;
    released_.notify_all();
}

void MediaServer::forbid_after(const std::string& path, size_t bytes) {
    std::lock_guard lock(mutex_);
    forbidden_[path] = bytes;
}

void MediaServer::add_live(const std::string& playlist, std::vector<LiveSegment> segments, size_t window) {
    std::lock_guard lock(mutex_);
    // A started_s of -1 means the clock starts at the first request for this playlist.
    live_[playlist] = Live{std::move(segments), window, -1.0};
}

void MediaServer::add_text(const std::string& path, std::string text) {
    std::lock_guard lock(mutex_);
    texts_[path] = std::move(text);
}

void MediaServer::refuse_ranges() {
    std::lock_guard lock(mutex_);
    refuse_ranges_ = true;
}

std::vector<SeenRequest> MediaServer::requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

size_t MediaServer::count_requests(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& r : seen_) n += r.path.starts_with(prefix) ? 1u : 0u;
    return n;
}

std::string MediaServer::live_playlist(Live& live) {
    double now = platform::monotonic_seconds();
    if (live.started_s < 0) live.started_s = now;
    size_t window = std::min(live.window, live.segments.size());
    // last_first is the latest start the window can reach, after which it stays put: 5 segments
    // with a window of 3 give 2.
    size_t last_first = live.segments.size() - window;
    // The window moves on by one segment per segment duration.
    size_t first = 0;
    double t = now - live.started_s;
    // With 2 s segments and 5 s elapsed, the start moves to 1 (t = 3), then to 2 (t = 1), then
    // stops because 1 < 2.
    while (first < last_first && t >= live.segments[first].duration_s) {
        t -= live.segments[first].duration_s;
        ++first;
    }
    size_t discontinuities = 0;
    // Counts the markers before segments 1 to first. The marker before the window's first segment
    // is counted here and not written below.
    for (size_t i = 1; i <= first; ++i) discontinuities += live.segments[i].discontinuity_before ? 1u : 0u;
    double target = 1;
    // The target is the longest segment rounded up and at least 1: durations of 1.0 and 2.5 give
    // 3.
    for (const auto& s : live.segments) target = std::max(target, std::ceil(s.duration_s));
    std::ostringstream out;
    out << "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" << static_cast<int>(target) << "\n"
        << "#EXT-X-MEDIA-SEQUENCE:" << first << "\n#EXT-X-DISCONTINUITY-SEQUENCE:" << discontinuities << "\n";
    for (size_t i = first; i < first + window; ++i) {
        const LiveSegment& s = live.segments[i];
        if (s.discontinuity_before && i > first) out << "#EXT-X-DISCONTINUITY\n";
        out << "#EXTINF:" << s.duration_s << ",\n" << s.path << "\n";
    }
    return out.str();
}

void MediaServer::handle(const std::string& path, const void* request, void* response) {
    const auto& req = *static_cast<const httplib::Request*>(request);
    auto& res = *static_cast<httplib::Response*>(response);
    size_t stall_at = SIZE_MAX, forbid_at = SIZE_MAX;
    bool refuse = false;
    {
        std::lock_guard lock(mutex_);
        // Every request is recorded before it is answered, including those that get a live
        // playlist or a 404.
        SeenRequest seen{path, req.get_header_value("Range"), {}};
        for (const auto& [k, v] : req.headers) seen.headers.emplace(k, v);
        seen_.push_back(std::move(seen));
        if (auto it = live_.find(path); it != live_.end()) {
            // live_playlist runs under the mutex because it sets started_s on the first request.
            res.set_content(live_playlist(it->second), content_type_of(path));
            return;
        }
        if (auto it = texts_.find(path); it != texts_.end()) {
            res.set_content(it->second, content_type_of(path));
            return;
        }
        if (auto it = stalls_.find(path); it != stalls_.end()) stall_at = it->second;
        if (auto it = forbidden_.find(path); it != forbidden_.end()) forbid_at = it->second;
        refuse = refuse_ranges_;
    }
    auto body = std::make_shared<std::string>();
    if (path.find("..") != std::string::npos || !read_whole(root_ + "/" + path, *body)) {
        res.status = 404;
        return;
    }
    if (refuse) {
        // A body of unknown length is one the server library applies no range to.
        res.status = 200;
        res.set_chunked_content_provider(content_type_of(path), [body](size_t offset, httplib::DataSink& sink) {
            if (offset >= body->size()) {
                sink.done();
                return true;
            }
            // The body is shared with the provider because the provider runs after handle returns;
            // each call sends at most 16384 bytes.
            return sink.write(body->data() + offset, std::min(body->size() - offset, size_t{16384}));
        });
        return;
    }
    // Only a request starting at or past the cut-off gets 403; a request starting before it gets a
    // body that breaks off there.
    if (forbid_at != SIZE_MAX && range_start(req) >= forbid_at) {
        // No body: the server library would otherwise apply the asked-for range to it (416).
        res.status = 403;
        return;
    }
    if (stall_at == SIZE_MAX && forbid_at == SIZE_MAX) {
        res.set_content(*body, content_type_of(path));
        return;
    }
    // Served in small chunks so the body can stall or break off where asked.
    auto stall = std::make_shared<StallMark>(stalled_);
    // The provider holds the stall mark, so the stall count drops when the provider is destroyed,
    // even if the connection ended mid-stall.
    res.set_content_provider(
        body->size(), content_type_of(path),
        [this, body, stall, stall_at, forbid_at](size_t offset, size_t length, httplib::DataSink& sink) {
            if (offset >= forbid_at) return false;  // drops the connection mid-body
            if (offset >= stall_at) {
                std::unique_lock lock(mutex_);
                stall->enter();
                const bool released =
                    released_.wait_for(lock, kTrickleInterval, [this] { return stalls_released_ || stopping_; });
                // stopping_ is tested before released because the wait's condition is also true
                // while stopping.
                if (stopping_) return false;
                if (!released) {
                    // One byte keeps the client's read from timing out.
                    lock.unlock();
                    return sink.write(body->data() + offset, 1);
                }
                // Once released, the body goes on from the stall offset and no longer counts as
                // stalled.
                stall->leave();
            }
            // Each write ends at the smallest of the asked length, 16 KiB, the cut-off and, before
            // a stall, the stall offset. With stall_at 1000, offset 0 sends bytes 0 to 999 and the
            // next call stalls.
            size_t end = std::min({offset + length, offset + size_t{16384}, forbid_at});
            if (offset < stall_at) end = std::min(end, stall_at);
            return sink.write(body->data() + offset, end - offset);
        });
}

}  // namespace kelvane::tests
