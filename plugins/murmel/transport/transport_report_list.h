#pragma once
// How the transport's parts report to the application: they append to one
// ordered list (notices, messages received, delivery changes, events and the
// peer list) that the transport hands over after its tick, and write log
// lines to the log the last start was given: whole, or, for a line about a
// peer that is not trusted, within the one budget all such lines share
// (LogBudget).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "murmel/protocol/chat_records.h"
#include "murmel/transport/log_budget.h"
#include "murmel/transport/transport_report.h"

namespace kelvane::plugin::murmel {

class TransportReportList {
public:
    void install(TransportLog log) { log_ = std::move(log); }

    void log(const std::string& line) const {
        if (log_) log_(line);
    }
    // A line about a peer that is not trusted (or not known to be), from or
    // at `address` (may be empty): written while the budget has room.
    void log_stranger(StrangerLine kind, const std::string& address, const std::string& line) {
        if (budget_.admit(kind, address)) log(line);
    }
    // The same about the peer of the session with this serial.
    void log_stranger_session(StrangerLine kind, uint64_t session, const std::string& line) {
        if (budget_.admit_for_session(kind, session)) log(line);
    }
    // What the budget counts in, and the sessions' places in it.
    LogBudget& stranger_budget() { return budget_; }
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
    LogBudget budget_;
    std::vector<TransportReport> pending_;
};

}  // namespace kelvane::plugin::murmel
