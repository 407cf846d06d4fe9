#pragma once
// A scripted HTTPS server on 127.0.0.1 for the tests of rivulo's web clients.
// Each route (an exact path, query excluded) answers with a scripted response:
// status, body, extra headers, a delay before the answer, and a body dribbled
// out in small pieces with pauses; a route may also pick its response from
// the request (an imitation of a service answering from a table). Every
// request is captured. The server runs on an ephemeral port with a certificate
// for localhost and 127.0.0.1 that is signed by the test authority (trusted)
// or by an authority nobody trusts; or, for clients that must also speak it,
// as plain HTTP without TLS.
//
// The test authority is made at build time. A test binary that links this
// fixture runs with SSL_CERT_FILE naming it (set before main and again by each
// server), so its HTTPS clients trust the test servers and nothing else.
//
// The HTTP library stays out of this header: only the files that talk HTTP
// themselves parse it, not every test of a web client.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace kelvane::test_support {

struct ScriptedResponse {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds delay{0};  // before the status line
    // Dribbling: when `dribble_bytes` > 0 the body goes out in pieces of that
    // size with `dribble_interval` between them.
    size_t dribble_bytes = 0;
    std::chrono::milliseconds dribble_interval{0};
    bool chunked = false;  // chunked transfer coding instead of a Content-Length
};

// A plain answer: that status and body, sent at once.
inline ScriptedResponse scripted(int status, std::string body) {
    ScriptedResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

// Orders header names without regard to case, as HTTP compares them.
struct HeaderNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

struct CapturedRequest {
    std::string method;
    std::string path;    // without the query
    std::string target;  // path and query as sent
    std::multimap<std::string, std::string> params;
    std::multimap<std::string, std::string, HeaderNameLess> headers;
    std::string body;
};

// The client library's errors a test provokes, and the text the library
// gives each, which the web clients pass on in their messages.
enum class ClientError { connection, canceled, untrusted_certificate };
std::string client_error_text(ClientError error);

// Picks the response to one request of a route; runs on a server thread.
using Responder = std::function<ScriptedResponse(const CapturedRequest& request)>;

class TlsTestServer {
public:
    // plain_http: no TLS at all.
    enum class Certificate { trusted, untrusted, plain_http };

    explicit TlsTestServer(Certificate certificate = Certificate::trusted);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    // False when the server could not start (missing certificates, no port).
    bool running() const { return port_ > 0; }
    static const char* host() { return "127.0.0.1"; }
    int port() const { return port_; }
    // "https://127.0.0.1:<port>", or "http://..." for a plain server.
    std::string origin() const;

    // Every GET or POST of `path` gets this response; unrouted paths get 404
    // with an empty body.
    void route(const std::string& path, ScriptedResponse response);
    // Every GET or POST of `path` gets what `responder` returns for it.
    void route(const std::string& path, Responder responder);

    std::vector<CapturedRequest> requests() const;
    size_t request_count() const;
    // Waits until at least `count` requests have arrived; false when the limit passed first.
    bool wait_for_requests(size_t count, std::chrono::milliseconds limit) const;

    // Dribbled bodies sent to their last byte.
    int finished_dribbles() const { return finished_dribbles_.load(); }

    // Ends delays and dribbled bodies at once, then stops the server.
    void stop();

    // The test authority's certificate file.
    static std::string ca_file();

private:
    void answer(const httplib::Request& request, httplib::Response& response);
    bool pause(std::chrono::milliseconds duration);

    std::unique_ptr<httplib::Server> server_;
    bool plain_ = false;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> finished_dribbles_{0};

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::map<std::string, Responder> routes_;
    std::vector<CapturedRequest> requests_;
};

}  // namespace kelvane::test_support
