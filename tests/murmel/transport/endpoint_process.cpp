/*
 * Runs the test endpoint binary as a child process and turns each line it writes into a JSON
 * event. Every parsed object is kept in events_, so a wait first looks at what already arrived and
 * only then reads more lines until a deadline. forget_events clears that list so later waits see
 * only new events. node_id_of pulls the numeric node id out of an event or peer entry.
 */
#include "tests/murmel/transport/endpoint_process.h"

#include <chrono>

namespace murmel_test {

namespace {

// Builds argv as prefix, endpoint path, args: prefix {"ip","netns","exec","NS"} with args
// {"--name","a"} gives ip netns exec NS <endpoint> --name a.
std::vector<std::string> command_line(const std::vector<std::string>& prefix, const std::vector<std::string>& args) {
    std::vector<std::string> argv = prefix;
    argv.push_back(MURMEL_TEST_ENDPOINT);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

}  // namespace

EndpointProcess::EndpointProcess(const std::vector<std::string>& args, const std::vector<std::string>& prefix,
                                 const std::vector<kelvane::test_support::EnvChange>& env)
    : process_(command_line(prefix, args), env) {}

std::optional<json> EndpointProcess::wait_for(const std::function<bool(const json&)>& match, int timeout_ms) {
    for (const auto& event : events_) {
        if (match(event)) return event;
    }
    // The deadline is set after the scan, so the whole timeout goes to reading new lines.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return std::nullopt;
        // Each read gets only the time still left; no line means the time ran out or the output
        // ended.
        auto line = process_.read_line(static_cast<int>(left));
        if (!line) return std::nullopt;
        // Parsing without exceptions gives a discarded value for a bad line, which is skipped
        // along with valid JSON that is not an object.
        json event = json::parse(*line, nullptr, false);
        if (event.is_discarded() || !event.is_object()) continue;
        // Stored before matching, so a non-matching event stays available to later waits.
        events_.push_back(event);
        if (match(event)) return event;
    }
}

std::optional<json> EndpointProcess::wait_for_event(const std::string& name, int timeout_ms) {
    return wait_for(
        [&](const json& event) {
            // Uses find rather than value, so a missing or non-string event field is simply no
            // match.
            auto it = event.find("event");
            return it != event.end() && it->is_string() && it->get<std::string>() == name;
        },
        timeout_ms);
}

uint64_t node_id_of(const json& event) {
    auto it = event.find("node_id");
    // Any node_id that is absent or not an unsigned number gives 0.
    return it != event.end() && it->is_number_unsigned() ? it->get<uint64_t>() : 0;
}

}  // namespace murmel_test
