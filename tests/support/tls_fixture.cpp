#include "tests/support/tls_fixture.h"

#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace kelvane::test_support {
namespace {

std::string cert_path(const char* name) {
    return std::string(KELVANE_TEST_CERT_DIR) + "/" + name;
}

// OpenSSL reads SSL_CERT_FILE whenever a client loads its default roots, so
// every client of a test binary that uses this server trusts the test
// authority, and no other. Set before main, while the process has one thread.
void trust_test_authority() {
    const std::string ca = cert_path("ca.pem");
    const char* current = getenv("SSL_CERT_FILE");
    if (current == nullptr || ca != current) setenv("SSL_CERT_FILE", ca.c_str(), 1);
}

const bool test_authority_trusted = (trust_test_authority(), true);

}  // namespace

bool HeaderNameLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) < std::tolower(y);
    });
}

std::string client_error_text(ClientError error) {
    switch (error) {
        case ClientError::connection:
            return httplib::to_string(httplib::Error::Connection);
        case ClientError::canceled:
            return httplib::to_string(httplib::Error::Canceled);
        case ClientError::untrusted_certificate:
            return httplib::to_string(httplib::Error::SSLServerVerification);
    }
    return {};
}

std::string TlsTestServer::ca_file() {
    return cert_path("ca.pem");
}

TlsTestServer::TlsTestServer(Certificate certificate) {
    // A client that gave up must not turn the server's next write into a
    // signal that ends the test process.
    signal(SIGPIPE, SIG_IGN);
    if (test_authority_trusted) trust_test_authority();

    plain_ = certificate == Certificate::plain_http;
    if (plain_) {
        server_ = std::make_unique<httplib::Server>();
    } else {
        const bool trusted = certificate == Certificate::trusted;
        const std::string cert = cert_path(trusted ? "server.pem" : "untrusted.pem");
        const std::string key = cert_path(trusted ? "server.key" : "untrusted.key");
        server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    }
    if (!server_->is_valid()) return;
    // One request per connection: each client call is a connection of its own.
    server_->set_keep_alive_max_count(1);
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        answer(request, response);
    };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    const int port = server_->bind_to_any_port(host());
    if (port <= 0) return;
    thread_ = std::thread([this]() { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    port_ = port;
}

TlsTestServer::~TlsTestServer() {
    stop();
}

void TlsTestServer::stop() {
    stopping_.store(true);
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string TlsTestServer::origin() const {
    return std::string(plain_ ? "http://" : "https://") + host() + ":" + std::to_string(port_);
}

void TlsTestServer::route(const std::string& path, ScriptedResponse response) {
    route(path, [response = std::move(response)](const CapturedRequest&) { return response; });
}

void TlsTestServer::route(const std::string& path, Responder responder) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(responder);
}

std::vector<CapturedRequest> TlsTestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t TlsTestServer::request_count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

bool TlsTestServer::wait_for_requests(size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&]() { return requests_.size() >= count; });
}

bool TlsTestServer::pause(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        if (stopping_.load()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return !stopping_.load();
}

void TlsTestServer::answer(const httplib::Request& request, httplib::Response& response) {
    const CapturedRequest captured{request.method,
                                   request.path,
                                   request.target,
                                   {request.params.begin(), request.params.end()},
                                   {request.headers.begin(), request.headers.end()},
                                   request.body};
    Responder responder;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(captured);
        const auto it = routes_.find(request.path);
        if (it != routes_.end()) responder = it->second;
    }
    arrived_.notify_all();
    if (!responder) {
        response.status = 404;
        return;
    }
    ScriptedResponse script = responder(captured);
    if (script.delay.count() > 0 && !pause(script.delay)) {
        response.status = 503;
        return;
    }
    response.status = script.status;
    for (const auto& [name, value] : script.headers) response.set_header(name, value);
    if (script.dribble_bytes == 0 && !script.chunked) {
        response.set_content(script.body, script.content_type);
        return;
    }
    const size_t piece = script.dribble_bytes > 0 ? script.dribble_bytes : script.body.size();
    auto body = std::make_shared<const std::string>(std::move(script.body));
    const auto interval = script.dribble_interval;
    // Sends one piece per call and pauses before the next; stops when the
    // server stops or the client has gone.
    const bool chunked = script.chunked;
    auto send_from = [this, body, piece, interval, chunked](size_t offset, httplib::DataSink& sink) {
        if (offset > 0 && !pause(interval)) return false;
        const size_t n = std::min(piece, body->size() - offset);
        if (n > 0 && !sink.write(body->data() + offset, n)) return false;
        if (offset + n >= body->size()) {
            ++finished_dribbles_;
            if (chunked) sink.done();
        }
        return true;
    };
    if (script.chunked) {
        response.set_chunked_content_provider(script.content_type, [send_from](size_t offset, httplib::DataSink& sink) {
            return send_from(offset, sink);
        });
    } else {
        response.set_content_provider(
            body->size(), script.content_type,
            [send_from](size_t offset, size_t, httplib::DataSink& sink) { return send_from(offset, sink); });
    }
}

}  // namespace kelvane::test_support
