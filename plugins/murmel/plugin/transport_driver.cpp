/*
 * Builds a fresh transport and the signer its handshakes use, lends it the identity and stores,
 * and starts it with the model's running configuration; tick, take_reports and stop then forward
 * to it. start logs the opened ports and gathers the start problems into one error notice; each
 * forwarder does nothing without a transport.
 */
#include "murmel/plugin/transport_driver.h"

#include <vector>

namespace kelvane::plugin::murmel {

bool TransportDriver::start(const TransportLoans& loans, TransportLog sink) {
    // The old transport goes before the signer it borrowed is replaced, so no transport outlives
    // its signer.
    transport_.reset();
    signer_ = std::make_unique<IdentitySigner>(loans.identity, shared_.host);
    // A missing factory, or one that returns null, leaves transport_ null, and start returns
    // false.
    if (make_transport_) transport_ = make_transport_();
    if (transport_) {
        transport_->set_identity(&loans.identity, signer_.get());
        transport_->set_trust_store(&loans.trust_store);
        transport_->set_approved_peers(&loans.approved_peers);
    }
    const ChatRuntimeConfig& running = model_.config();
    // The ports come after the start: the TCP one is whichever the system gave.
    shared_.log.info("starting transport node_id=" + std::to_string(running.node_id));
    if (!transport_) {
        shared_.log.info("transport start FAILED: no memory for the transport");
        return false;
    }
    transport_->set_blob_store(&loans.blob_store);
    const bool started = transport_->start(running, std::move(sink));
    shared_.log.info(started ? start_line(transport_->open_ports())
                             : std::string("transport start FAILED: no TCP port to listen on"));
    // A port that cannot be had leaves an empty peer list and nothing else to see.
    const std::vector<std::string> problems = transport_->start_problems();
    std::string said;
    for (const std::string& problem : problems) {
        shared_.log.error(problem);
        // Problems are joined by line breaks, so that two problems make one two-line notice.
        said += (said.empty() ? "" : "\n") + problem;
    }
    if (!said.empty()) shared_.notices.tell(said, NoticeLevel::error, 10);
    return started;
}

std::string TransportDriver::start_line(TransportPorts ports) {
    const std::string listening = "listening on TCP port " + std::to_string(ports.listening);
    // A discovery port of 0 means none opened: ports {listening 5000, discovery 0} give "transport
    // started without discovery ...; listening on TCP port 5000".
    if (ports.discovery == 0) return "transport started without discovery (no UDP port to find peers on); " + listening;
    return "transport started OK: finding peers on UDP port " + std::to_string(ports.discovery) + ", " + listening;
}

std::vector<TransportReport> TransportDriver::tick(double dt) {
    if (!transport_) return {};
    return transport_->tick(dt);
}

std::vector<TransportReport> TransportDriver::take_reports() {
    if (!transport_) return {};
    return transport_->take_reports();
}

void TransportDriver::stop() {
    if (transport_) transport_->stop();
}

}  // namespace kelvane::plugin::murmel
