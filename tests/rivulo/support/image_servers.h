#pragma once
// Two local image servers for the artwork loader, one over HTTPS and one over
// plain HTTP, on 127.0.0.1 with ephemeral ports: pictures, redirects between
// them, answers held at a gate until the test opens it, bodies that stall
// (dribbled a byte at a time for far longer than any test) and bodies over the
// loader's size limit. Unrouted paths answer 404. Every request is captured.

#include <string>

#include "tests/rivulo/support/gate.h"
#include "tests/support/tls_fixture.h"

namespace rivulo_testkit {

class ImageServers {
public:
    ImageServers();
    // Opens every gate first, so that no held answer keeps a server from stopping.
    ~ImageServers();

    ImageServers(const ImageServers&) = delete;
    ImageServers& operator=(const ImageServers&) = delete;

    bool running() const { return https.running() && http.running(); }

    // Serves `bytes` at `path` on both servers.
    void serve(const std::string& path, const std::string& bytes, const std::string& content_type = "image/png");
    // `path` on `from` answers `status` with a Location of `location`.
    static void redirect(kelvane::test_support::TlsTestServer& from, const std::string& path,
                         const std::string& location, int status = 302);
    // `path` on both servers answers with `bytes` once the gate `gate` is opened.
    void serve_gated(const std::string& path, const std::string& bytes, const std::string& gate);
    // `path` on both servers sends a body that would take minutes to arrive.
    void serve_stall(const std::string& path);
    // `path` on both servers sends `size` bytes, with a length announced or chunked.
    void serve_oversized(const std::string& path, size_t size, bool chunked);

    kelvane::test_support::TlsTestServer https{kelvane::test_support::TlsTestServer::Certificate::trusted};
    kelvane::test_support::TlsTestServer http{kelvane::test_support::TlsTestServer::Certificate::plain_http};
    Gates gates;
};

}  // namespace rivulo_testkit
