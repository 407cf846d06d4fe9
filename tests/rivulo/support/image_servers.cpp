/*
 * Routes each scripted answer to the same path on both the HTTPS and the plain HTTP server, so a
 * test can fetch a picture either way; a redirect goes on the one server passed in. Held answers
 * wait on the shared gates inside the server's handler.
 */
#include "tests/rivulo/support/image_servers.h"

#include <chrono>

namespace rivulo_testkit {

using kelvane::test_support::CapturedRequest;
using kelvane::test_support::ScriptedResponse;
using kelvane::test_support::TlsTestServer;

ImageServers::ImageServers() = default;

ImageServers::~ImageServers() {
    // After open_all, any held handler's wait returns opened at once, including waits that begin
    // later.
    gates.open_all();
    https.stop();
    http.stop();
}

void ImageServers::serve(const std::string& path, const std::string& bytes, const std::string& content_type) {
    ScriptedResponse response;
    response.body = bytes;
    response.content_type = content_type;
    https.route(path, response);
    http.route(path, response);
}

void ImageServers::redirect(TlsTestServer& from, const std::string& path, const std::string& location, int status) {
    ScriptedResponse response;
    response.status = status;
    response.content_type = "text/plain";
    response.body = "moved";
    response.headers = {{"Location", location}};
    from.route(path, response);
}

void ImageServers::serve_gated(const std::string& path, const std::string& bytes, const std::string& gate) {
    ScriptedResponse response;
    response.body = bytes;
    response.content_type = "image/png";
    // The handler copies the response and gate name but captures this, so it relies on the
    // destructor stopping both servers before gates goes away.
    const auto held = [this, response, gate](const CapturedRequest&) {
        gates.wait(gate, nullptr);
        return response;
    };
    https.route(path, held);
    http.route(path, held);
}

void ImageServers::serve_stall(const std::string& path) {
    ScriptedResponse response;
    // 6000 bytes at one byte per 10 ms take about 60 seconds to arrive.
    response.body = std::string(6000, 'x');
    response.content_type = "image/png";
    response.dribble_bytes = 1;
    response.dribble_interval = std::chrono::milliseconds(10);
    https.route(path, response);
    http.route(path, response);
}

void ImageServers::serve_oversized(const std::string& path, size_t size, bool chunked) {
    ScriptedResponse response;
    response.body = std::string(size, 'x');
    response.content_type = "image/png";
    response.chunked = chunked;
    // Only chunked bodies are split here, into 64 KiB pieces; a body with an announced length
    // keeps the response's own dribble setting.
    if (chunked) response.dribble_bytes = 64 * 1024;
    https.route(path, response);
    http.route(path, response);
}

}  // namespace rivulo_testkit
