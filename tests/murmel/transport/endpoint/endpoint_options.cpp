/*
 * Turns the command line into EndpointOptions. Each flag is matched in turn; flags with values
 * consume the next argument, and the first missing, malformed or unknown argument stops parsing
 * with its text in the error. Defaults come from the struct, a repeated flag overwrites the
 * earlier value, and --approve adds to a list. kUsage is the help printed on a bad command line.
 */
#include "tests/murmel/transport/endpoint/endpoint_options.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace murmel_endpoint {

// Lists both endpoints' commands; the second set applies only with --db-dir.
const char* const kUsage =
    "usage: murmel_test_endpoint [--name NAME] [--seed-file PATH] [--tcp-port N] [--discovery-port N]\n"
    "                            [--no-discovery] [--auto-connect] [--max-seconds S] [--tick-ms N]\n"
    "                            [--allow-real-broadcast] [--verbose] [--db-dir DIR [--approve FINGERPRINT]...]\n"
    "commands on standard input: connect IP PORT NODE_ID | send NODE_ID TEXT | close NODE_ID | quit\n"
    "with --db-dir (the whole transport): trust|block|revoke FINGERPRINT | chat NODE_ID TEXT |\n"
    "                 typing NODE_ID start|stop | sendfile NODE_ID PATH | disconnect NODE_ID | quit\n";

namespace {

// Succeeds only when the whole text is a number that fits T; "80x", "" and 70000 for a uint16_t
// fail.
template <typename T>
bool parse_number(std::string_view text, T& out) {
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// Takes whole seconds and up to three decimals, padding or cutting the fraction: "2.5" gives 2.5,
// "0.25" gives 0.25, "1.2345" gives 1.234. A leading dot, a negative or zero result fails.
bool parse_seconds(std::string_view text, double& out) {
    int millis = 0;
    const auto dot = text.find('.');
    int whole = 0;
    if (!parse_number(text.substr(0, dot), whole) || whole < 0) return false;
    if (dot != std::string_view::npos) {
        std::string frac(text.substr(dot + 1));
        frac.resize(3, '0');
        if (!parse_number(std::string_view(frac), millis)) return false;
    }
    out = whole + millis / 1000.0;
    return out > 0.0;
}

}  // namespace

std::optional<EndpointOptions> parse_options(int argc, char** argv, std::string& error) {
    EndpointOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Advances i past the value it returns, so the loop's ++i then moves to the next flag.
        auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string_view(argv[++i]);
        };
        bool ok = true;
        if (arg == "--name") {
            auto v = value();
            ok = v.has_value();
            if (ok) options.name = *v;
        } else if (arg == "--seed-file") {
            auto v = value();
            ok = v.has_value();
            if (ok) options.seed_file = *v;
        } else if (arg == "--tcp-port") {
            auto v = value();
            // A port that does not fit 16 bits fails; 0 is kept and means the system picks.
            ok = v && parse_number(*v, options.tcp_port);
        } else if (arg == "--discovery-port") {
            auto v = value();
            ok = v && parse_number(*v, options.discovery_port) && options.discovery_port != 0;
        } else if (arg == "--max-seconds") {
            auto v = value();
            ok = v && parse_seconds(*v, options.max_seconds);
        } else if (arg == "--tick-ms") {
            auto v = value();
            // Ticks from 1 to 1000 ms are accepted, the range poll waits for.
            ok = v && parse_number(*v, options.tick_ms) && options.tick_ms > 0 && options.tick_ms <= 1000;
        } else if (arg == "--db-dir") {
            auto v = value();
            ok = v && !v->empty();
            if (ok) options.db_dir = *v;
        } else if (arg == "--approve") {
            auto v = value();
            ok = v && !v->empty();
            if (ok) options.approved.emplace_back(*v);
        } else if (arg == "--no-discovery") {
            options.discovery = false;
        } else if (arg == "--auto-connect") {
            options.auto_connect = true;
        } else if (arg == "--allow-real-broadcast") {
            options.allow_real_broadcast = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else {
            ok = false;
        }
        if (!ok) {
            error = "bad argument: " + std::string(arg);
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace murmel_endpoint
