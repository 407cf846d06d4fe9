/*
 * Runs one node over the full LAN chat transport with its trust, chat and blob stores in the
 * --db-dir folder. start opens the stores, gives them with the identity and the approved
 * fingerprints to a new transport and starts it, printing "ready". run loops like the bare
 * endpoint: it polls standard input for up to tick_ms, runs commands, and prints the reports each
 * transport tick returns. take fans reports out to JSON events, with transport events going to
 * take_event and peer lists to report_peers, which prints only when the list changes. Commands
 * send chats, typing notices and files, change trust and disconnect peers. The destructor stops
 * the transport before closing the stores it uses.
 */
#include "tests/murmel/transport/endpoint/transport_endpoint.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "murmel/protocol/clock.h"
#include "murmel/protocol/random.h"
#include "platform/clock.h"
#include "plugin_support/overloaded.h"
#include "tests/murmel/transport/endpoint/broadcast_guard.h"
#include "tests/murmel/transport/endpoint/endpoint_io.h"
#include "tests/murmel/transport/support/file_message.h"

namespace murmel_endpoint {

namespace murmel = kelvane::plugin::murmel;
using nlohmann::json;

namespace {

// Any value other than sending, sent or delivered, including the failed state, prints "failed".
const char* state_name(int32_t state) {
    switch (state) {
        case murmel::kDeliverySending:
            return "sending";
        case murmel::kDeliverySent:
            return "sent";
        case murmel::kDeliveryDelivered:
            return "delivered";
        default:
            return "failed";
    }
}

// The first part with text wins; a message of only images or GIFs gives an empty string.
std::string first_text(const murmel::ChatMessage& message) {
    // Words, or a file's name; a picture has none to say.
    const kelvane::Overloaded text_in{
        [](const murmel::TextPart& text) -> const std::string* { return &text.text; },
        [](const murmel::NoticePart& notice) -> const std::string* { return &notice.text; },
        [](const murmel::ImagePart&) -> const std::string* { return nullptr; },
        [](const murmel::GifPart&) -> const std::string* { return nullptr; },
        [](const murmel::FilePart& file) -> const std::string* { return &file.attachment.text; },
    };
    for (const auto& part : message.parts) {
        if (const std::string* text = std::visit(text_in, part)) return *text;
    }
    return {};
}

}  // namespace

TransportEndpoint::TransportEndpoint(EndpointOptions options) : options_(std::move(options)) {}

// The transport stops before the stores it points to close, and the blob store closes before the
// database handle it was opened with.
TransportEndpoint::~TransportEndpoint() {
    if (transport_) transport_->stop();
    transport_.reset();
    blob_store_.close();
    if (chat_db_ != nullptr) sqlite3_close(chat_db_);
    trust_store_.close();
}

void TransportEndpoint::emit(const json& event) const {
    emit_event(event);
}

void TransportEndpoint::fail(const std::string& message) const {
    emit_error(message);
}

// The broadcast guard applies here even with --no-discovery. A failing create_directories is not
// checked; it shows as a store failing to open.
bool TransportEndpoint::start() {
    identity_ = make_identity(options_);
    if (!identity_) return false;
    std::string refusal;
    if (!broadcast_allowed(options_, refusal)) {
        fail(refusal);
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(options_.db_dir, error);
    if (!trust_store_.open(options_.db_dir + "/peer_security.db")) {
        fail("cannot open the trust store");
        return false;
    }
    // The blob store keeps its records in chat.db, so it needs the open handle; its files go under
    // chat_blobs.
    if (sqlite3_open((options_.db_dir + "/chat.db").c_str(), &chat_db_) != SQLITE_OK ||
        !blob_store_.open(chat_db_, options_.db_dir + "/chat_blobs")) {
        fail("cannot open the blob store");
        return false;
    }
    // Each --approve fingerprint is stored as a verified identity.
    for (const auto& fingerprint : options_.approved) {
        approved_.insert({static_cast<uint32_t>(murmel::IdentityKind::verified), fingerprint});
    }

    murmel::LanTransportOptions transport_options;
    // Without discovery the announce port is one nobody else uses.
    transport_options.discovery_port = options_.discovery ? options_.discovery_port : 0;
    transport_options.listen_port = options_.tcp_port;
    transport_ = murmel::create_lan_transport(transport_options);
    transport_->set_identity(&identity_->identity, &identity_->signer);
    transport_->set_trust_store(&trust_store_);
    transport_->set_approved_peers(&approved_);
    transport_->set_blob_store(&blob_store_);
    transport_->set_close_observer([this](uint64_t node_id, const std::string& reason) {
        emit({{"event", "closed"}, {"node_id", node_id}, {"reason", reason}});
    });
    config_.username = options_.name;
    config_.node_id = identity_->identity.node_id;
    config_.fingerprint = identity_->identity.short_fingerprint();
    // Verbose runs pass a log that prints log events; otherwise the log is empty.
    if (!transport_->start(config_, make_log())) {
        fail("the transport did not start");
        return false;
    }
    emit({{"event", "ready"},
          {"node_id", config_.node_id},
          {"name", config_.username},
          {"fingerprint", identity_->identity.full_fingerprint()},
          {"tcp_port", transport_->listen_port()},
          {"discovery_port", transport_->discovery().port()}});
    return true;
}

// An empty TransportLog means no log lines are printed.
murmel::TransportLog TransportEndpoint::make_log() {
    if (!options_.verbose) return {};
    return [this](const std::string& line) { emit({{"event", "log"}, {"line", line}}); };
}

void TransportEndpoint::take(const std::vector<murmel::TransportReport>& reports) {
    const kelvane::Overloaded emitter{
        [&](const murmel::TransportNotice& notice) {
            emit({{"event", "system"}, {"text", notice.text}});
        },
        [&](const murmel::MessageDelivered& delivered) {
            emit_delivery(delivered.message_id, murmel::kDeliveryDelivered);
        },
        [&](const murmel::MessagesNotSent& not_sent) {
            // Each unsent message id gets its own failed delivery event.
            for (uint64_t id : not_sent.message_ids) emit_delivery(id, murmel::kDeliveryFailed);
        },
        [&](const murmel::MessageArrived& arrived) {
            const murmel::ChatMessage& message = arrived.message;
            emit({{"event", "message"},
                  {"id", message.id},
                  {"node_id", message.sender_node_id},
                  {"name", message.sender_name},
                  {"conversation_id", message.conversation_id},
                  {"kind", message.kind},
                  {"text", first_text(message)}});
        },
        [&](const murmel::TransportEvent& event) { take_event(event); },
        [&](const murmel::PeersListed& listed) { report_peers(listed.peers); },
    };
    for (const murmel::TransportReport& report : reports) std::visit(emitter, report);
}

void TransportEndpoint::emit_delivery(uint64_t id, int32_t state) {
    emit({{"event", "delivery"}, {"id", id}, {"state", state_name(state)}});
}

// Any outcome other than sent is reported as failed.
void TransportEndpoint::emit_outcome(uint64_t id, murmel::SendOutcome outcome) {
    emit_delivery(id, outcome == murmel::SendOutcome::sent ? murmel::kDeliverySent : murmel::kDeliveryFailed);
}

void TransportEndpoint::take_event(const murmel::TransportEvent& event) {
    const kelvane::Overloaded emitter{
        [&](const murmel::TypingStarted& started) {
            emit({{"event", "typing"}, {"node_id", started.node_id}, {"active", true}, {"name", started.display_name}});
        },
        [&](const murmel::TypingStopped& stopped) {
            emit({{"event", "typing"}, {"node_id", stopped.node_id}, {"active", false}});
        },
        [&](const murmel::TransferProgress& progress) {
            emit({{"event", "transfer_progress"},
                  {"blob_id", progress.blob_id},
                  {"done", progress.bytes_done},
                  {"total", progress.bytes_total}});
        },
        [&](const murmel::TransferCompleted& completed) {
            // The saved path and stored status are looked up in the blob store when the completion
            // is printed.
            emit({{"event", "transfer_completed"},
                  {"blob_id", completed.blob_id},
                  {"path", blob_store_.path_for(completed.blob_id)},
                  {"status", blob_store_.get(completed.blob_id).status}});
        },
        [&](const murmel::TransferFailed& failed) {
            emit({{"event", "transfer_failed"}, {"blob_id", failed.blob_id}, {"reason", failed.reason}});
        },
        // No script asks whether an upload was confirmed: its completion says enough.
        [](const murmel::UploadConfirmed&) {},
    };
    std::visit(emitter, event);
}

// Drops the node's own entry and prints "peers" only when the list differs from the last one
// printed: two ticks with the same peers print one event, and a link state change prints again.
void TransportEndpoint::report_peers(const std::vector<murmel::PeerInfo>& peers) {
    json list = json::array();
    for (const auto& peer : peers) {
        if (peer.link_state == murmel::kLinkSelf) continue;
        list.push_back({{"node_id", peer.node_id},
                        {"name", peer.display_name},
                        {"link_state", peer.link_state},
                        {"verified_fingerprint", peer.verified_fingerprint}});
    }
    if (list == last_peers_) return;
    last_peers_ = list;
    emit({{"event", "peers"}, {"peers", list}});
}

// Unlike the bare endpoint, reads up to 4096 bytes and prints nothing per command; effects appear
// in the reports of the following tick.
void TransportEndpoint::read_commands() {
    if (!input_open_) return;
    char buf[4096];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
        input_open_ = false;
        return;
    }
    input_.append(buf, static_cast<size_t>(n));
    for (auto newline = input_.find('\n'); newline != std::string::npos; newline = input_.find('\n')) {
        const std::string line = input_.substr(0, newline);
        input_.erase(0, newline + 1);
        handle_command(line);
    }
}

// Imports the file into the blob store, where id 0 means the import failed, then sends the chat
// message describing it and starts the upload to the peer.
void TransportEndpoint::send_file(uint64_t node_id, const std::string& path) {
    const uint64_t blob_id = blob_store_.import_file(path);
    if (blob_id == 0) return fail("cannot import " + path);
    const murmel::BlobRecord record = blob_store_.get(blob_id);
    const murmel::ChatMessage message =
        murmel_testkit::file_message(config_.node_id, config_.username, node_id, record);
    // The chat message goes first: the peer accepts an offer only for a
    // message it holds.
    emit_outcome(message.id, transport_->send_chat_message(message));
    // "offered" follows the message's delivery outcome and comes before the upload starts.
    emit({{"event", "offered"}, {"blob_id", blob_id}, {"message_id", message.id}, {"size", record.byte_size}});
    transport_->begin_blob_upload(blob_id, node_id, node_id, message.id, record.filename, record);
}

void TransportEndpoint::handle_command(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command.empty()) return;
    if (command == "quit") {
        quit_ = true;
        return;
    }
    // Trust commands take a fingerprint instead of a node id and report the store's result.
    if (command == "trust" || command == "block" || command == "revoke") {
        std::string fingerprint;
        words >> fingerprint;
        // "revoke" is the remaining case, since only these three words reach here.
        const auto state = command == "trust"   ? murmel::TrustState::trusted
                           : command == "block" ? murmel::TrustState::blocked
                                                : murmel::TrustState::revoked;
        const bool ok =
            trust_store_.set_trust_state(static_cast<int32_t>(murmel::IdentityKind::verified), fingerprint, state);
        emit({{"event", "trust_set"}, {"fingerprint", fingerprint}, {"state", command}, {"ok", ok}});
        return;
    }
    std::string node_text;
    words >> node_text;
    uint64_t node_id = 0;
    // Every other command, unknown ones included, needs a node id first: "foo" fails here, while
    // "foo 5" reaches the unknown command error.
    if (!parse_u64(node_text, node_id)) return fail("a node id is needed: " + line);
    if (command == "chat") {
        std::string text;
        std::getline(words >> std::ws, text);
        murmel::ChatMessage message;
        // A direct chat uses the peer's node id as its conversation id.
        message.id = murmel::random_id();
        message.conversation_id = node_id;
        message.sender_node_id = config_.node_id;
        message.sender_name = config_.username;
        message.created_at_ms = murmel::now_ms();
        message.parts.emplace_back(murmel::TextPart{text});
        // "chat_sent" with the new id comes before the delivery outcome of the send.
        emit({{"event", "chat_sent"}, {"id", message.id}, {"node_id", node_id}});
        emit_outcome(message.id, transport_->send_chat_message(message));
        return;
    }
    if (command == "typing") {
        std::string what;
        words >> what;
        // Any word other than "start", or none, sends a typing stop.
        if (what == "start") {
            transport_->send_typing(murmel::TypingStarted{config_.node_id, node_id, config_.username});
        } else {
            transport_->send_typing(murmel::TypingStopped{config_.node_id, node_id});
        }
        return;
    }
    if (command == "sendfile") {
        std::string path;
        std::getline(words >> std::ws, path);
        return send_file(node_id, path);
    }
    if (command == "disconnect") return transport_->disconnect_peer(node_id);
    fail("unknown command: " + command);
}

// Returns 2 when start fails, otherwise 0.
int TransportEndpoint::run() {
    if (!start()) return 2;
    double last = kelvane::platform::monotonic_seconds();
    const double end = last + options_.max_seconds;
    while (!quit_) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, input_open_ ? 1 : 0, options_.tick_ms);
        if (ready > 0) read_commands();
        const double now = kelvane::platform::monotonic_seconds();
        // Each tick gets the measured elapsed time, and its reports are printed straight away.
        take(transport_->tick(now - last));
        last = now;
        if (now >= end) break;
    }
    emit({{"event", "exit"}, {"reason", quit_ ? "quit" : "max_seconds"}});
    transport_->stop();
    // Reports made while stopping are printed after the "exit" event.
    take(transport_->take_reports());
    return 0;
}

}  // namespace murmel_endpoint
