#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace kelvane::dusklet {

struct HttpReply {
    int status = 400;
    std::string body;
    bool last = false;  // stop listening once this reply is sent
};

// A tiny HTTP listener bound to 127.0.0.1 only, for the browser's return from
// a login page: one request per connection, answered and closed.
class LoopbackListener {
public:
    // Called on the listener's thread for each well-formed request line.
    using Handler = std::function<HttpReply(std::string_view method, std::string_view target)>;
    // Polled on the listener's thread; true ends the listening.
    using Done = std::function<bool()>;

    LoopbackListener() = default;
    ~LoopbackListener() { stop(); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // Binds 127.0.0.1:`port`, 0 meaning a free port of the system's choosing.
    // False with a message when the port is taken or cannot be used.
    bool open(uint16_t port, std::string& error);
    uint16_t port() const { return port_; }
    void start(Handler handler, Done done);
    // Stops listening and waits for the thread; the port is free afterwards.
    void stop();

private:
    void run();
    bool serve(int connection);  // true when listening should end

    int listen_fd_ = -1;  // owned by the thread once started
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    Handler handler_;
    Done done_;
    std::thread thread_;
};

}  // namespace kelvane::dusklet
