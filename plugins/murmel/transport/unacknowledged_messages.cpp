/*
 * Each kept message sits in two indexes that must change together: by_age_ orders entries by a
 * counter taken when the id is first kept, and by_id_ maps each id to that counter. session_of_
 * holds a count per peer that starts at 0, the same value as an entry's "not sent yet" stamp.
 * begin_session raises the count, so every earlier stamp no longer matches and send_waiting offers
 * those entries again.
 */
#include "murmel/transport/unacknowledged_messages.h"

#include <utility>

namespace kelvane::plugin::murmel {

uint64_t UnacknowledgedMessages::add(uint64_t peer, uint64_t message_id, std::string payload, bool sent_now) {
    // operator[] creates an unknown peer's count at 0, so a message sent before any begin_session
    // is stamped 0 and still goes on the peer's first session.
    const uint64_t session = sent_now ? session_of_[peer] : 0;
    if (auto known = by_id_.find(message_id); known != by_id_.end()) {
        // A repeated id takes the new peer, payload and stamp but keeps its age, so its place in
        // the eviction order does not change; nothing is forgotten, hence 0.
        Entry& entry = by_age_.at(known->second);
        entry.peer = peer;
        entry.payload = std::move(payload);
        entry.sent_in_session = session;
        return 0;
    }
    const uint64_t age = next_age_++;
    by_age_.emplace(age, Entry{peer, message_id, std::move(payload), session});
    by_id_.emplace(message_id, age);
    // Past the bound the entry with the smallest age goes: with kMaxMessages held, one more add
    // forgets the oldest and returns its id.
    if (by_id_.size() <= kMaxMessages) return 0;
    const uint64_t forgotten = by_age_.begin()->second.message_id;
    by_id_.erase(forgotten);
    by_age_.erase(by_age_.begin());
    return forgotten;
}

bool UnacknowledgedMessages::acknowledge(uint64_t peer, uint64_t message_id) {
    auto known = by_id_.find(message_id);
    if (known == by_id_.end()) return false;
    auto entry = by_age_.find(known->second);
    // Only the peer the message went to can confirm it.
    if (entry->second.peer != peer) return false;
    by_age_.erase(entry);
    by_id_.erase(known);
    return true;
}

void UnacknowledgedMessages::begin_session(uint64_t peer) {
    ++session_of_[peer];
}

size_t UnacknowledgedMessages::send_waiting(uint64_t peer, size_t limit,
                                            const std::function<bool(const std::string& payload)>& send) {
    const uint64_t session = session_of_[peer];
    size_t sent = 0;
    for (auto& [age, entry] : by_age_) {
        if (sent == limit) break;
        // Skips other peers' messages and those already stamped with the current session number.
        if (entry.peer != peer || entry.sent_in_session == session) continue;
        // A refused send stops without stamping, so that message and the later ones are offered
        // again on the next call, oldest first.
        if (!send(entry.payload)) break;
        entry.sent_in_session = session;
        ++sent;
    }
    return sent;
}

size_t UnacknowledgedMessages::waiting_for(uint64_t peer) const {
    size_t count = 0;
    for (const auto& [age, entry] : by_age_) {
        if (entry.peer == peer) ++count;
    }
    return count;
}

void UnacknowledgedMessages::clear() {
    by_age_.clear();
    by_id_.clear();
    // next_age_ is not reset, so ages taken after a clear stay above every earlier one.
    session_of_.clear();
}

}  // namespace kelvane::plugin::murmel
