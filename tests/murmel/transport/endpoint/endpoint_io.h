#pragma once
// What both kinds of endpoint share: events as JSON lines on standard output,
// numbers read from commands, and the device identity made from a seed.

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "murmel/transport/support/test_identity.h"
#include "tests/murmel/transport/endpoint/endpoint_options.h"

namespace murmel_endpoint {

// One event per line, flushed at once: the driving test reads them as they come.
void emit_event(const nlohmann::json& event);
void emit_error(const std::string& message);

// A whole text as an unsigned 64-bit number; false for anything else.
bool parse_u64(const std::string& text, uint64_t& out);

// The identity from the named seed file (made when missing), or from a fresh
// seed; null, with an error event, when neither gives a usable identity.
std::unique_ptr<murmel_testkit::TestIdentity> make_identity(const EndpointOptions& options);

}  // namespace murmel_endpoint
