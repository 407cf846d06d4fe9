#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace murmel_endpoint {

struct EndpointOptions {
    std::string name = "endpoint";
    std::string seed_file;  // empty: a fresh identity for this run only
    uint16_t tcp_port = 0;  // 0: the system picks
    uint16_t discovery_port = 43890;
    bool discovery = true;
    bool auto_connect = false;  // dial every discovered peer without a session
    double max_seconds = 30.0;  // every run ends by this time at the latest
    int tick_ms = 10;
    bool allow_real_broadcast = false;  // only honoured inside a network namespace
    bool verbose = false;               // also print the session log lines
    // Set: run the whole chat transport with its stores in this folder
    // (created when missing) instead of the bare session manager.
    std::string db_dir;
    std::vector<std::string> approved;  // verified fingerprints approved for the run
};

// The options, or none (with the reason in `error`) for a bad command line.
std::optional<EndpointOptions> parse_options(int argc, char** argv, std::string& error);

extern const char* const kUsage;

}  // namespace murmel_endpoint
