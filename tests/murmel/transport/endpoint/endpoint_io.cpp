/*
 * Shared output and input helpers for both endpoints: events are printed one per line and flushed,
 * command numbers are parsed strictly, and the identity is built from a stored or fresh seed,
 * printing an error event when that fails.
 */
#include "tests/murmel/transport/endpoint/endpoint_io.h"

#include <charconv>
#include <cstdio>
#include <system_error>

#include "tests/murmel/transport/endpoint/seed_file.h"

namespace murmel_endpoint {

using nlohmann::json;

void emit_event(const json& event) {
    // Compact dump keeps each event on one line; the replace handler turns invalid UTF-8 in
    // strings into replacement characters instead of throwing.
    const std::string line = event.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void emit_error(const std::string& message) {
    emit_event({{"event", "error"}, {"message", message}});
}

bool parse_u64(const std::string& text, uint64_t& out) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text must be digits within range: "42" passes, while "", "42x", "-1" and values
    // above 2^64-1 fail.
    return ec == std::errc() && ptr == text.data() + text.size();
}

std::unique_ptr<murmel_testkit::TestIdentity> make_identity(const EndpointOptions& options) {
    // An empty seed_file means a fresh seed, so the node id changes every run.
    auto seed = options.seed_file.empty() ? fresh_seed() : load_or_create_seed(options.seed_file);
    if (!seed) {
        emit_error("cannot read or create the seed file");
        return nullptr;
    }
    auto identity = std::make_unique<murmel_testkit::TestIdentity>(*seed);
    // An identity with available 0 counts as unusable.
    if (identity->identity.available == 0) {
        emit_error("the identity could not be loaded");
        return nullptr;
    }
    return identity;
}

}  // namespace murmel_endpoint
