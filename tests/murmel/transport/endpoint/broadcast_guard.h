#pragma once
#include <string>

#include "tests/murmel/transport/endpoint/endpoint_options.h"

namespace murmel_endpoint {

// False, with the reason, when discovery would announce to 255.255.255.255 on
// the machine's own network: only a run inside a network namespace made with
// `ip netns add` and started with --allow-real-broadcast may do that.
bool broadcast_allowed(const EndpointOptions& options, std::string& reason);

}  // namespace murmel_endpoint
