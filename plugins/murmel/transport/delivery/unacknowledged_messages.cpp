/*
 * Keeps each unacknowledged chat message in one ordered map, keyed by its write time and then a
 * running counter, with an id index and per-peer counts of kept and held messages beside it. These
 * structures must change together, and forget, release and insert are the only places that change
 * the counts. A peer's session is a serial that begins at 1, so a sent_in_session of 0 never
 * matches a current session. send_waiting, has_waiting and yet_to_go compare each entry's serial
 * with the peer's current one; begin_session issues a new serial, and that makes every kept
 * message of the peer due again.
 */
#include "murmel/transport/delivery/unacknowledged_messages.h"

#include <utility>

namespace kelvane::plugin::murmel {

uint64_t UnacknowledgedMessages::session_of(uint64_t peer) const {
    auto it = session_of_.find(peer);
    return it == session_of_.end() ? 0 : it->second;
}

UnacknowledgedMessages::Entry* UnacknowledgedMessages::find(uint64_t message_id) {
    auto known = by_id_.find(message_id);
    // by_id_ and by_order_ are kept in step, so the at() cannot throw for an id found in by_id_.
    return known == by_id_.end() ? nullptr : &by_order_.at(known->second);
}

uint64_t UnacknowledgedMessages::add(uint64_t peer, uint64_t message_id, int64_t written_at_ms, std::string payload,
                                     bool sent_now) {
    // With sent_now but no current session, the serial is 0, so the message counts as not yet
    // gone.
    const uint64_t session = sent_now ? session_of(peer) : 0;
    if (Entry* known = find(message_id)) {
        // Handed back again while it is kept: it stays as it is, and a copy
        // already on the current session does not go a second time. Handed
        // back, a held one may go: everything older was handed back before it.
        if (session != 0) known->sent_in_session = session;
        if (known->held) release(*known);
        return 0;
    }
    return insert(written_at_ms, Entry{peer, message_id, std::move(payload), session, false});
}

uint64_t UnacknowledgedMessages::hold(uint64_t peer, uint64_t message_id, int64_t written_at_ms, std::string payload) {
    // Kept already, it stays as it is.
    if (find(message_id) != nullptr) return 0;
    return insert(written_at_ms, Entry{peer, message_id, std::move(payload), 0, true});
}

uint64_t UnacknowledgedMessages::insert(int64_t written_at_ms, Entry entry) {
    // The counter makes keys unique: two messages written in the same millisecond are kept in the
    // order they were inserted.
    const Order order{written_at_ms, next_kept_++};
    const uint64_t peer = entry.peer;
    const bool held = entry.held;
    by_id_.emplace(entry.message_id, order);
    by_order_.emplace(order, std::move(entry));
    ++count_of_[peer];
    if (held) ++held_of_[peer];
    // The new entry is counted before eviction, so it can itself be the one forgotten when it is
    // the oldest of the largest peer.
    if (by_id_.size() <= kMaxMessages) return 0;
    auto evicted = eviction_candidate();
    const uint64_t forgotten = evicted->second.message_id;
    forget(evicted);
    return forgotten;
}

void UnacknowledgedMessages::release(Entry& entry) {
    entry.held = false;
    auto held = held_of_.find(entry.peer);
    if (held != held_of_.end() && --held->second == 0) held_of_.erase(held);
}

std::map<UnacknowledgedMessages::Order, UnacknowledgedMessages::Entry>::iterator
UnacknowledgedMessages::eviction_candidate() {
    // The peer that holds the most gives way, so one peer's long backlog
    // never pushes out what another is owed.
    uint64_t largest = 0;
    size_t most = 0;
    for (const auto& [peer, count] : count_of_) {
        // On a tie the lower peer id gives way. For example, with counts {5: 3, 9: 3}, peer 5 is
        // chosen and its oldest entry is forgotten. Counts are never 0 because forget erases a
        // peer at zero, so the first peer always beats the starting value.
        if (count > most || (count == most && peer < largest)) {
            largest = peer;
            most = count;
        }
    }
    for (auto it = by_order_.begin(); it != by_order_.end(); ++it) {
        if (it->second.peer == largest) return it;
    }
    return by_order_.begin();
}

void UnacknowledgedMessages::forget(std::map<Order, Entry>::iterator entry) {
    // The peer and id are read before by_order_.erase, because the erase invalidates `entry`.
    if (entry->second.held) release(entry->second);
    const uint64_t peer = entry->second.peer;
    by_id_.erase(entry->second.message_id);
    by_order_.erase(entry);
    auto count = count_of_.find(peer);
    if (count != count_of_.end() && --count->second == 0) count_of_.erase(count);
}

UnacknowledgedMessages::Acknowledged UnacknowledgedMessages::acknowledge(uint64_t peer, uint64_t message_id) {
    auto known = by_id_.find(message_id);
    if (known == by_id_.end()) return Acknowledged::not_kept;
    auto entry = by_order_.find(known->second);
    // Only the peer the message went to can confirm it.
    if (entry->second.peer != peer) return Acknowledged::other_peer;
    forget(entry);
    return Acknowledged::taken;
}

void UnacknowledgedMessages::awaits_return(uint64_t message_id) {
    auto known = by_id_.find(message_id);
    if (known != by_id_.end()) by_order_.at(known->second).awaits_return = true;
}

std::vector<uint64_t> UnacknowledgedMessages::drop_awaiting_return(uint64_t peer) {
    std::vector<uint64_t> dropped;
    if (count_of_.count(peer) == 0) return dropped;
    for (auto it = by_order_.begin(); it != by_order_.end();) {
        const Entry& entry = it->second;
        if (entry.peer == peer && entry.awaits_return && entry.sent_in_session == 0) {
            dropped.push_back(entry.message_id);
            // The post-increment moves the loop on before the erase, and erasing from a map
            // invalidates only the erased iterator. A message that went on any session is kept,
            // because the peer may have received it.
            forget(it++);
        } else {
            ++it;
        }
    }
    return dropped;
}

void UnacknowledgedMessages::begin_session(uint64_t peer) {
    // Serials are drawn from one counter for all peers, so a peer's new session never matches any
    // entry's earlier sent_in_session.
    session_of_[peer] = ++last_session_;
    if (count_of_.count(peer) == 0) return;
    for (auto& [order, entry] : by_order_) {
        if (entry.peer == peer) entry.awaits_return = false;
    }
}

void UnacknowledgedMessages::end_session(uint64_t peer) {
    session_of_.erase(peer);
}

size_t UnacknowledgedMessages::send_waiting(uint64_t peer, size_t limit,
                                            const std::function<bool(const std::string& payload)>& send) {
    const uint64_t session = session_of(peer);
    if (session == 0 || count_of_.count(peer) == 0) return 0;
    size_t sent = 0;
    for (auto& [order, entry] : by_order_) {
        // Entries already sent on this session are skipped without counting. For example, with
        // limit 1 and entries A (sent), B and C, A is skipped, B goes, and the loop stops before
        // C.
        if (sent == limit) break;
        if (entry.peer != peer || entry.sent_in_session == session) continue;
        // Nothing overtakes a held message: it waits for older ones still outside.
        if (entry.held || !send(entry.payload)) break;
        entry.sent_in_session = session;
        ++sent;
    }
    return sent;
}

bool UnacknowledgedMessages::has_waiting(uint64_t peer) const {
    if (count_of_.count(peer) == 0) return false;
    const uint64_t session = session_of(peer);
    for (const auto& [order, entry] : by_order_) {
        if (entry.peer == peer && (session == 0 || entry.sent_in_session != session)) return true;
    }
    return false;
}

bool UnacknowledgedMessages::yet_to_go(uint64_t message_id) const {
    auto known = by_id_.find(message_id);
    if (known == by_id_.end()) return false;
    const Entry& entry = by_order_.at(known->second);
    const uint64_t session = session_of(entry.peer);
    return session == 0 || entry.sent_in_session != session;
}

size_t UnacknowledgedMessages::waiting_for(uint64_t peer) const {
    auto it = count_of_.find(peer);
    if (it == count_of_.end()) return 0;
    auto held = held_of_.find(peer);
    // held_of_ never exceeds count_of_ for a peer, because both are counted in insert and both are
    // decreased in forget.
    return it->second - (held == held_of_.end() ? 0 : held->second);
}

size_t UnacknowledgedMessages::peers_known() const {
    size_t known = count_of_.size();
    for (const auto& [peer, session] : session_of_) {
        if (count_of_.count(peer) == 0) ++known;
    }
    return known;
}

void UnacknowledgedMessages::clear() {
    by_order_.clear();
    by_id_.clear();
    count_of_.clear();
    held_of_.clear();
    // last_session_ and next_kept_ are not reset, so serials and order keys are not reused after a
    // clear.
    session_of_.clear();
}

}  // namespace kelvane::plugin::murmel
