#pragma once
// The transport the application drives, with the signer its handshakes sign
// with: made and started at start-up over the identity and the stores it
// borrows, ticked every frame, stopped at shut-down. It says in the log what
// the start opened, and in a notification what it could not. The other parts
// send through get(), which is null when no transport could be made.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "murmel/app/chat_model.h"
#include "murmel/identity/device_identity.h"
#include "murmel/plugin/chat_shared.h"
#include "murmel/store/blob_store.h"
#include "murmel/store/peer_trust_store.h"
#include "murmel/transport/lan_transport.h"

namespace kelvane::plugin::murmel {

// Makes the transport the application drives: create_lan_transport in the
// plug-in, a scripted one in tests.
using TransportFactory = std::function<std::unique_ptr<LanTransport>()>;

// What the transport borrows for its whole life.
struct TransportLoans {
    const DeviceIdentity& identity;
    PeerTrustStore& trust_store;
    const ApprovedPeers& approved_peers;
    BlobStore& blob_store;
};

class TransportDriver {
public:
    // The transport starts with the model's configuration.
    TransportDriver(TransportFactory make_transport, const ChatShared& shared, const ChatModel& model)
        : make_transport_(std::move(make_transport)), shared_(shared), model_(model) {}
    TransportDriver(const TransportDriver&) = delete;
    TransportDriver& operator=(const TransportDriver&) = delete;

    // Makes a new transport (the last one goes) and starts it with the
    // model's configuration; whether it started.
    [[nodiscard]] bool start(const TransportLoans& loans, TransportLog log);
    // What the transport reports, in order, the caller's to keep (see
    // LanTransport::tick and take_reports); empty without a transport.
    [[nodiscard]] std::vector<TransportReport> tick(double dt);
    [[nodiscard]] std::vector<TransportReport> take_reports();
    void stop();

    LanTransport* get() const { return transport_.get(); }

    // The log line that says what a started transport opened.
    static std::string start_line(TransportPorts ports);

private:
    TransportFactory make_transport_;
    const ChatShared& shared_;
    const ChatModel& model_;
    // Signs the transport's handshakes with the identity's seed from the vault.
    std::unique_ptr<IdentitySigner> signer_;
    std::unique_ptr<LanTransport> transport_;
};

}  // namespace kelvane::plugin::murmel
