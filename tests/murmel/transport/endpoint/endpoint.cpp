/*
 * Runs one murmel node over the bare session manager and reports everything as JSON lines. start
 * builds the identity and runtime config from the options, hands them to the session manager,
 * opens its TCP listener and, when discovery is on and the broadcast guard allows it, binds
 * discovery; it then prints "ready". run loops until quit or the time limit: it waits up to
 * tick_ms for standard input, runs any complete command lines, then calls tick with the real
 * elapsed time. tick drives discovery, sessions and auto-connect and prints session events between
 * the steps. known_peers_ is shared by report_discovery and auto_connect as the set of seen peers
 * and their next dial times.
 */
#include "tests/murmel/transport/endpoint/endpoint.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <variant>

#include "murmel/protocol/frame.h"
#include "murmel/transport/discovery/broadcast_address.h"
#include "murmel/transport/net/ipv4.h"
#include "platform/clock.h"
#include "plugin_support/overloaded.h"
#include "tests/murmel/transport/endpoint/broadcast_guard.h"
#include "tests/murmel/transport/endpoint/endpoint_io.h"

namespace murmel_endpoint {

namespace murmel = kelvane::plugin::murmel;
using nlohmann::json;

namespace {

// Shortest gap between two auto-connect dials to the same peer that still has no session.
constexpr double kRedialSeconds = 1.0;

}  // namespace

Endpoint::Endpoint(EndpointOptions options) : options_(std::move(options)) {}

void Endpoint::emit(json event) const {
    emit_event(event);
}

void Endpoint::fail(const std::string& message) const {
    emit_error(message);
}

// The identity must exist before the session manager gets it, and the listener opens before
// discovery, which announces the listen port. Any failure prints an error event and stops the run.
bool Endpoint::start() {
    identity_ = make_identity(options_);
    if (!identity_) return false;
    config_.username = options_.name;
    config_.node_id = identity_->identity.node_id;
    config_.fingerprint = identity_->identity.short_fingerprint();
    sessions_.set_identity(&identity_->identity, &identity_->signer);
    sessions_.set_local_node({config_.username, config_.node_id});
    if (!sessions_.open_listener(options_.tcp_port)) {
        fail("cannot listen on the TCP port");
        return false;
    }

    if (options_.discovery) {
        std::string refusal;
        if (!broadcast_allowed(options_, refusal)) {
            fail(refusal);
            return false;
        }
        if (!discovery_.open(options_.discovery_port)) {
            fail("cannot bind the discovery port");
            return false;
        }
    }
    // tcp_port comes from the session manager, so with --tcp-port 0 it is the port the system
    // picked; discovery_port is 0 when discovery is off.
    emit({{"event", "ready"},
          {"node_id", config_.node_id},
          {"name", config_.username},
          {"fingerprint", identity_->identity.full_fingerprint()},
          {"tcp_port", sessions_.listen_port()},
          {"discovery_port", options_.discovery ? discovery_.port() : 0}});
    return true;
}

// One visitor turns each session event variant into its JSON event.
void Endpoint::emit_session_events() {
    const kelvane::Overloaded emitter{
        [&](const murmel::SessionEstablished& established) {
            const murmel::PeerProof& peer = *established.peer;
            emit({{"event", "established"},
                  {"node_id", peer.node_id},
                  {"name", peer.name},
                  {"fingerprint", peer.verified_fingerprint},
                  {"public_key", peer.public_key_hex}});
        },
        [&](const murmel::SessionAppFrame& frame) {
            emit({{"event", "frame"},
                  {"node_id", frame.peer->node_id},
                  {"type", frame.type},
                  {"stream_id", frame.stream_id},
                  {"payload", frame.payload}});
        },
        [&](const murmel::SessionAuthFailed& failed) {
            emit({{"event", "auth_failed"}, {"text", failed.sentence}});
        },
        [&](const murmel::SessionClosed& closed) {
            emit({{"event", "closed"}, {"key", closed.key}, {"node_id", closed.node}, {"reason", closed.reason}});
            // "lost" follows "closed" only for a session that had been established, so a failed
            // handshake shows just "closed".
            if (closed.was_established) emit({{"event", "lost"}, {"node_id", closed.node}});
        },
        [&](const murmel::SessionLogLine& line) {
            if (options_.verbose) emit({{"event", "log"}, {"line", line.line}});
        },
    };
    // take_events is asked again until it returns an empty batch, so events queued after the first
    // batch are printed in the same call.
    for (auto events = sessions_.take_events(); !events.empty(); events = sessions_.take_events()) {
        for (const murmel::SessionEvent& event : events) std::visit(emitter, event);
    }
}

// Called only when poll reported input. Reads at most 1024 bytes once; a partial line stays in
// input_ until its newline arrives in a later read.
void Endpoint::read_commands() {
    if (!input_open_) return;
    char buf[1024];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
        // With input_open_ false, run polls zero descriptors, so poll only waits the tick.
        input_open_ = false;  // no more commands; the run goes on to its time limit
        return;
    }
    input_.append(buf, static_cast<size_t>(n));
    for (auto newline = input_.find('\n'); newline != std::string::npos; newline = input_.find('\n')) {
        const std::string line = input_.substr(0, newline);
        input_.erase(0, newline + 1);
        handle_command(line);
        // Events are printed after each command, so a command's effects appear before the next
        // command's output.
        emit_session_events();
    }
}

// The first word selects the command; a blank line is ignored and unknown words print an error
// event.
void Endpoint::handle_command(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command.empty()) return;
    if (command == "quit") {
        quit_ = true;
        return;
    }
    if (command == "connect") {
        std::string ip, port_text, node_text;
        words >> ip >> port_text >> node_text;
        uint64_t port = 0;
        uint64_t node_id = 0;
        if (!murmel::net::parse_ipv4(ip) || !parse_u64(port_text, port) || port == 0 || port > 65535 ||
            !parse_u64(node_text, node_id)) {
            return fail("usage: connect IP PORT NODE_ID");
        }
        sessions_.connect(ip, static_cast<uint16_t>(port), node_id);
        // started tells whether a session for that node exists right after the connect call.
        emit({{"event", "connecting"}, {"node_id", node_id}, {"started", sessions_.has_session(node_id)}});
        return;
    }
    if (command == "send" || command == "close") {
        std::string node_text;
        words >> node_text;
        uint64_t node_id = 0;
        if (!parse_u64(node_text, node_id)) return fail("usage: send NODE_ID TEXT | close NODE_ID");
        if (command == "close") return sessions_.close_session(node_id, "requested");
        std::string text;
        // The rest of the line, with leading spaces dropped, is the chat text; it may be empty. It
        // goes on stream 0.
        std::getline(words >> std::ws, text);
        const bool ok = sessions_.send_frame(node_id, murmel::FrameType::chat, 0, text);
        emit({{"event", "sent"}, {"node_id", node_id}, {"ok", ok}});
        return;
    }
    fail("unknown command: " + command);
}

// A peer newly listed by discovery gets "peer_seen" once and a next-dial time of 0, so
// auto_connect may dial it at once.
void Endpoint::report_discovery() {
    for (const auto& [node_id, peer] : discovery_.peers()) {
        if (known_peers_.count(node_id) != 0) continue;
        known_peers_[node_id] = 0.0;
        emit({{"event", "peer_seen"},
              {"node_id", node_id},
              {"name", peer.name},
              {"ip", peer.ip},
              {"tcp_port", peer.tcp_port},
              {"fp", peer.fp}});
    }
    // Peers discovery no longer holds get "peer_expired" and lose their entry, so a returning peer
    // is reported as seen again.
    for (auto it = known_peers_.begin(); it != known_peers_.end();) {
        if (discovery_.contains(it->first)) {
            ++it;
            continue;
        }
        emit({{"event", "peer_expired"}, {"node_id", it->first}});
        it = known_peers_.erase(it);
    }
}

// Skips peers without a TCP port or with a session. Example: at elapsed 3.2 with next dial 0 the
// peer is dialled and next set to 4.2; a tick at 3.5 skips it, one at 4.2 dials again if still
// unconnected.
void Endpoint::auto_connect() {
    for (const auto& [node_id, peer] : discovery_.peers()) {
        if (peer.tcp_port == 0 || sessions_.has_session(node_id)) continue;
        double& next_dial = known_peers_[node_id];
        if (elapsed_ < next_dial) continue;
        next_dial = elapsed_ + kRedialSeconds;
        sessions_.connect(peer.ip, peer.tcp_port, node_id);
    }
}

// report_discovery runs before auto_connect, so every peer auto_connect visits already has its
// known_peers_ entry; events are drained after each session step.
void Endpoint::tick(double dt) {
    elapsed_ += dt;
    if (options_.discovery) {
        discovery_.tick(dt, config_, sessions_.listen_port());
        report_discovery();
    }
    sessions_.tick(dt);
    emit_session_events();
    sessions_.flush();
    emit_session_events();
    if (options_.auto_connect) auto_connect();
    emit_session_events();
}

// Returns 2 when start fails, otherwise 0 after quit or max_seconds.
int Endpoint::run() {
    if (!start()) return 2;
    double last = kelvane::platform::monotonic_seconds();
    const double end = last + options_.max_seconds;
    while (!quit_) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        // The poll timeout paces the loop at about tick_ms per tick even with no input.
        const int ready = ::poll(&input, input_open_ ? 1 : 0, options_.tick_ms);
        if (ready > 0) read_commands();
        const double now = kelvane::platform::monotonic_seconds();
        // dt is measured time, not tick_ms, so session and discovery timers follow the real clock.
        tick(now - last);
        last = now;
        // The limit is checked after the tick, so one last tick runs at the deadline.
        if (now >= end) break;
    }
    emit({{"event", "exit"}, {"reason", quit_ ? "quit" : "max_seconds"}});
    sessions_.close_all();
    discovery_.close();
    return 0;
}

}  // namespace murmel_endpoint
