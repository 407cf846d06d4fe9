#pragma once
// Every application frame a session delivers goes to its handler here: past
// the permission check (an undecided peer's frames wait in UndecidedPeers,
// and come back here once it lets them go),
// chat messages are acknowledged and delivered once, acknowledgements go to
// OutgoingChat, typing notices to the application and attachment frames to
// the transfer manager. Owns the ids of the chat messages delivered, per
// sender.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "murmel/transport/delivery/outgoing_chat.h"
#include "murmel/transport/session/session_manager.h"
#include "murmel/transport/transfer/transfer_manager.h"
#include "murmel/transport/transport_report_list.h"
#include "murmel/transport/trust/undecided_peers.h"

namespace kelvane::plugin::murmel {

class FrameDispatch {
public:
    static constexpr size_t kMaxReceivedIds = 1024;

    FrameDispatch(SessionManager& sessions, TransferManager& transfers, UndecidedPeers& undecided,
                  OutgoingChat& outgoing, TransportReportList& reports);
    FrameDispatch(const FrameDispatch&) = delete;
    FrameDispatch& operator=(const FrameDispatch&) = delete;

    // A frame from the peer whose handshake proved `from`. What the gate
    // lets go of an undecided peer meanwhile is added to `released`, for the
    // caller to hand back here, frame by frame, once this returned.
    void on_app_frame(const PeerProof& from, uint8_t type, uint16_t stream_id, const std::string& payload,
                      std::vector<HeldRelease>& released);
    // Whether the sender's chat message of this id was delivered (among the
    // last kMaxReceivedIds).
    bool has_received(uint64_t sender, uint64_t message_id) const {
        return received_ids_.count({sender, message_id}) != 0;
    }
    void clear();

private:
    using SenderMessage = std::pair<uint64_t, uint64_t>;  // sender node id, message id

    void on_chat(const PeerProof& from, const std::string& payload);
    void remember_received(uint64_t node, uint64_t message_id);

    SessionManager& sessions_;
    TransferManager& transfers_;
    UndecidedPeers& undecided_;
    OutgoingChat& outgoing_;
    TransportReportList& reports_;
    // Chat messages already delivered, per sender, oldest first for eviction:
    // one peer's ids can never suppress another peer's messages.
    std::set<SenderMessage> received_ids_;
    std::deque<SenderMessage> received_order_;
};

}  // namespace kelvane::plugin::murmel
