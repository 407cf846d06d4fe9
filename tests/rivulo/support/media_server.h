#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace kelvane::tests {

// One segment of a live playlist the server makes up as time passes.
struct LiveSegment {
    std::string path;  // served from the root, as named in the playlist
    double duration_s = 1.0;
    bool discontinuity_before = false;
};

// One request as the server saw it.
struct SeenRequest {
    std::string path;
    std::string range;  // the Range header, empty when absent
    std::multimap<std::string, std::string> headers;
};

// Serves the files under a folder over HTTP on 127.0.0.1 (a port of its own),
// with faults a media player has to live with: a body that stalls, a body cut
// off after which the address answers 403 (an expired signed URL), and a live
// HLS playlist that slides over a list of segments.
class MediaServer {
public:
    explicit MediaServer(std::string root);
    ~MediaServer();
    MediaServer(const MediaServer&) = delete;
    MediaServer& operator=(const MediaServer&) = delete;

    bool start();
    void stop();
    int port() const { return port_; }
    std::string url(const std::string& path) const;

    // The body of `path` stops after `bytes` until release_stalls() or stop(),
    // trickling a byte each second meanwhile: the client's read time-out never
    // ends such a read, only the client can.
    void stall_after(const std::string& path, size_t bytes);
    void release_stalls();
    // The body of `path` breaks off after `bytes`; a request for anything at
    // or beyond that offset is answered 403.
    void forbid_after(const std::string& path, size_t bytes);
    // `playlist` lists `window` segments; every segment's duration after the
    // first request the window slides by one. No end is ever announced: once
    // the list runs out the last window stays.
    void add_live(const std::string& playlist, std::vector<LiveSegment> segments, size_t window);

    // Serves `text` at `path` (a playlist made up by a test).
    void add_text(const std::string& path, std::string text);

    // From now on every file is served as a server that does not allow
    // seeking serves it (`python3 -m http.server`): the whole body from its
    // start whatever a Range header asks, with no Content-Range.
    void refuse_ranges();

    std::vector<SeenRequest> requests() const;
    size_t count_requests(const std::string& prefix) const;
    size_t stalled_now() const { return stalled_.load(); }  // bodies waiting in a stall

private:
    struct Live {
        std::vector<LiveSegment> segments;
        size_t window = 3;
        double started_s = -1.0;
    };
    void handle(const std::string& path, const void* request, void* response);
    std::string live_playlist(Live& live);

    std::string root_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool stalls_released_ = false;
    bool stopping_ = false;
    bool refuse_ranges_ = false;
    std::atomic<size_t> stalled_{0};
    std::map<std::string, size_t> stalls_;
    std::map<std::string, size_t> forbidden_;
    std::map<std::string, Live> live_;
    std::map<std::string, std::string> texts_;
    std::vector<SeenRequest> seen_;
};

}  // namespace kelvane::tests
