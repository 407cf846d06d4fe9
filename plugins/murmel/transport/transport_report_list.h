#pragma once
// How the transport's parts report to the application: they append to one
// ordered list (notices, messages received, delivery changes, events and the
// peer list) that the transport hands over after its tick, and write log
// lines to the log the last start was given.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "murmel/protocol/chat_records.h"
#include "murmel/transport/transport_report.h"

namespace kelvane::plugin::murmel {

class TransportReportList {
public:
    void install(TransportLog log) { log_ = std::move(log); }

    void log(const std::string& line) const {
        if (log_) log_(line);
    }
    // A notice of this node's own.
    void notice(std::string text) { pending_.emplace_back(TransportNotice{std::move(text)}); }
    void arrived(ChatMessage message) { pending_.emplace_back(MessageArrived{std::move(message)}); }
    void delivered(uint64_t message_id, uint64_t peer) { pending_.emplace_back(MessageDelivered{message_id, peer}); }
    void not_sent(uint64_t peer, std::vector<uint64_t> message_ids) {
        pending_.emplace_back(MessagesNotSent{peer, std::move(message_ids)});
    }
    void event(TransportEvent event) { pending_.emplace_back(std::move(event)); }
    void peers(std::vector<PeerInfo> list) { pending_.emplace_back(PeersListed{std::move(list)}); }

    // Hands over what was reported since the last call, in order, as the
    // caller's own list: what is reported while the caller goes through it,
    // and a take made meanwhile, start a new one and leave it whole.
    [[nodiscard]] std::vector<TransportReport> take() { return std::exchange(pending_, {}); }
    void clear() { pending_.clear(); }

private:
    TransportLog log_;
    std::vector<TransportReport> pending_;
};

}  // namespace kelvane::plugin::murmel
