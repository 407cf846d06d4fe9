/*
 * Serves the login page's return on 127.0.0.1. Open binds and listens; start runs a thread that
 * polls the socket every 50 ms and accepts one connection at a time. Each connection is read up to
 * the end of its headers, its request line is parsed, and method and target go to the handler,
 * whose reply is written back with Connection: close. The loop ends when stop is set, the done
 * predicate holds or a reply is marked last; the thread then closes the listening socket.
 */
#include "dusklet/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvane::dusklet {
namespace {

// Reading stops once the size reaches this cap, up to one buffer past it, and the request line is
// parsed from whatever was read.
constexpr size_t kMaxRequestBytes = 8192;
// How long each poll waits, which bounds how late stop and done are noticed.
constexpr int kPollMs = 50;
constexpr int kIoTimeoutSeconds = 2;  // a silent client cannot hold the listener longer

// Only the statuses the handlers use get their own phrase; anything else is labelled Bad Request.
const char* reason_of(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 403:
            return "Forbidden";
        default:
            return "Bad Request";
    }
}

void send_all(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a peer that closed early into an error return instead of SIGPIPE; any
        // error or zero-byte send abandons the reply.
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

void send_reply(int fd, const HttpReply& reply) {
    // Content-Length counts the body's bytes, telling the browser where the plain-text body ends.
    std::string text =
        "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_of(reply.status) +
        "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(reply.body.size()) +
        "\r\nConnection: close\r\n\r\n" + reply.body;
    send_all(fd, text);
}

}  // namespace

bool LoopbackListener::open(uint16_t port, std::string& error) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("cannot open a socket: ") + std::strerror(errno);
        return false;
    }
    // Lets a new login reuse a port whose last connection lingers in TIME_WAIT;
    // a port another socket listens on still refuses the bind.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Bind and listen failures share one path, and errno is saved before close can overwrite it.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
        int err = errno;
        ::close(fd);
        error = "port " + std::to_string(port) + " on 127.0.0.1 " +
                (err == EADDRINUSE ? std::string("is in use") : std::string("cannot be used: ") + std::strerror(err));
        return false;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    // Read back from the socket so that port() reports the real port when 0 asked the system to
    // choose.
    port_ = ntohs(addr.sin_port);
    listen_fd_ = fd;
    return true;
}

void LoopbackListener::start(Handler handler, Done done) {
    handler_ = std::move(handler);
    done_ = std::move(done);
    stop_ = false;
    thread_ = std::thread([this] { run(); });
    (void)pthread_setname_np(thread_.native_handle(), "dusklet-login");
}

void LoopbackListener::stop() {
    // Set before joining so that run leaves its loop within one poll interval.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listen_fd_ >= 0) {  // opened but never started
        ::close(listen_fd_);
        listen_fd_ = -1;
    }
}

void LoopbackListener::run() {
    // done_ is checked before every poll, so a login decided or expired elsewhere ends the thread
    // within about 50 ms.
    while (!stop_ && !done_()) {
        pollfd p{listen_fd_, POLLIN, 0};
        int r = ::poll(&p, 1, kPollMs);
        // A poll interrupted by a signal is retried; other poll errors end the listener.
        if (r < 0 && errno != EINTR) break;
        if (r <= 0) continue;
        int connection = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        // Connections are served one at a time on this thread, so a slow client delays the next
        // one, but only up to the I/O timeouts.
        bool last = serve(connection);
        ::close(connection);
        if (last) break;
    }
    ::close(listen_fd_);
    listen_fd_ = -1;
}

bool LoopbackListener::serve(int connection) {
    // Both directions time out after 2 s, so recv and send cannot block the thread indefinitely.
    timeval timeout{kIoTimeoutSeconds, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    std::string request;
    char buffer[1024];
    // Stops at the blank line that ends the headers, at the size cap, or when the client closes or
    // times out.
    while (request.size() < kMaxRequestBytes && request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
    }
    // Request line: method, target and version separated by single blanks.
    size_t line_end = request.find("\r\n");
    // Without a CRLF the line is empty, and the check below rejects it.
    std::string_view line(request.data(), line_end == std::string::npos ? 0 : line_end);
    size_t first = line.find(' ');
    size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    // For example, GET /authorize?state=ab HTTP/1.1 gives method GET and target
    // /authorize?state=ab; a line with fewer than two blanks, or with another protocol, gets 400
    // and listening continues.
    if (second == std::string_view::npos || line.substr(second + 1).substr(0, 7) != "HTTP/1.") {
        send_reply(connection, HttpReply{400, "Bad request.\n", false});
        return false;
    }
    HttpReply reply = handler_(line.substr(0, first), line.substr(first + 1, second - first - 1));
    send_reply(connection, reply);
    return reply.last;
}

}  // namespace kelvane::dusklet
