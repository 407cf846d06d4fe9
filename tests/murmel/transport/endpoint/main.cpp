// murmel_test_endpoint: one murmel endpoint for tests (not shipped).
#include <cstdio>
#include <string>

#include "tests/murmel/transport/endpoint/endpoint.h"
#include "tests/murmel/transport/endpoint/endpoint_options.h"
#include "tests/murmel/transport/endpoint/transport_endpoint.h"

// Exits 64 on a bad command line after printing the reason and usage to standard error; otherwise
// returns the endpoint's run result.
int main(int argc, char** argv) {
    std::string error;
    auto options = murmel_endpoint::parse_options(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "%s\n%s", error.c_str(), murmel_endpoint::kUsage);
        return 64;
    }
    // A database folder selects the full transport endpoint instead of the bare session endpoint.
    if (!options->db_dir.empty()) {
        murmel_endpoint::TransportEndpoint endpoint(std::move(*options));
        return endpoint.run();
    }
    murmel_endpoint::Endpoint endpoint(std::move(*options));
    return endpoint.run();
}
