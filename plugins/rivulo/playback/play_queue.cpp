/*
 * Keeps three lists (upcoming, the current item and history, most recent first) and moves items
 * between them as playback advances, steps back or jumps. Every added item gets a fresh id from
 * next_id_, and set_shuffle uses those ids to match items after a shuffle. Repeat modes change
 * what advance does at the current item and at the end of the list. badge_duration_ms turns a
 * search result's badge text into a duration.
 */
#include "rivulo/playback/play_queue.h"

#include <algorithm>
#include <limits>
#include <random>
#include <unordered_set>

namespace kelvane::plugin::rivulo {

namespace {

// One generator per thread, seeded once, so shuffles on different threads share no state.
std::mt19937& thread_rng() {
    thread_local std::mt19937 rng{std::random_device{}()};
    return rng;
}

}  // namespace

void PlayQueue::push_history(QueueItem item) {
    history_.insert(history_.begin(), std::move(item));
}

void PlayQueue::append(const QueueItem& item) {
    QueueItem copy = item;
    // next_id_ only grows, so no two added items share an id.
    copy.id = next_id_++;
    upcoming_.push_back(std::move(copy));
}

void PlayQueue::insert(int32_t index, const QueueItem& item) {
    QueueItem copy = item;
    copy.id = next_id_++;
    const auto size = static_cast<int64_t>(upcoming_.size());
    // Index -3 becomes 0, and 99 with four upcoming items becomes 4, the end.
    const int64_t at = std::clamp<int64_t>(index, 0, size);
    upcoming_.insert(upcoming_.begin() + at, std::move(copy));
}

void PlayQueue::remove(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= upcoming_.size()) return;
    upcoming_.erase(upcoming_.begin() + index);
}

bool PlayQueue::advance() {
    if (has_current_) {
        // With repeat one the current item stays and does not enter the history.
        if (repeat_mode_ == RepeatMode::one) return true;
        push_history(current_);
    }
    if (upcoming_.empty()) {
        if (repeat_mode_ == RepeatMode::all && !history_.empty()) {
            // History is most recent first, so reversing it plays the old items in their first
            // order: history C, B, A becomes upcoming A, B, C.
            upcoming_.assign(std::make_move_iterator(history_.rbegin()), std::make_move_iterator(history_.rend()));
            history_.clear();
        } else {
            current_ = QueueItem{};
            has_current_ = false;
            return false;
        }
    }
    current_ = std::move(upcoming_.front());
    upcoming_.erase(upcoming_.begin());
    has_current_ = true;
    return true;
}

bool PlayQueue::previous() {
    if (history_.empty()) return false;
    // The current item goes to the front of upcoming, so the next advance returns to it.
    if (has_current_) upcoming_.insert(upcoming_.begin(), std::move(current_));
    current_ = std::move(history_.front());
    history_.erase(history_.begin());
    has_current_ = true;
    return true;
}

void PlayQueue::jump_to(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= upcoming_.size()) return;
    if (has_current_) push_history(current_);
    // Each push goes to the front, so the last skipped item becomes the most recent: current X
    // with upcoming A, B, C and jump_to(2) leaves history B, A, X and current C.
    for (int32_t i = 0; i < index; ++i) push_history(std::move(upcoming_[static_cast<size_t>(i)]));
    current_ = std::move(upcoming_[static_cast<size_t>(index)]);
    has_current_ = true;
    upcoming_.erase(upcoming_.begin(), upcoming_.begin() + index + 1);
}

bool PlayQueue::put_back_current() {
    if (!has_current_) return false;
    upcoming_.insert(upcoming_.begin(), std::move(current_));
    current_ = QueueItem{};
    has_current_ = false;
    return true;
}

void PlayQueue::set_repeat_mode(int32_t mode) {
    if (mode >= 0 && mode <= 2) repeat_mode_ = static_cast<RepeatMode>(mode);
}

void PlayQueue::cycle_repeat_mode() {
    repeat_mode_ = static_cast<RepeatMode>((static_cast<int32_t>(repeat_mode_) + 1) % 3);
}

void PlayQueue::shuffle_upcoming() {
    if (upcoming_.size() < 2) return;
    saved_order_ = upcoming_;
    std::mt19937& rng = thread_rng();
    // Fisher–Yates: each slot from the end swaps with a random slot at or before it.
    for (size_t i = upcoming_.size() - 1; i >= 1; --i) {
        std::uniform_int_distribution<size_t> pick(0, i);
        std::swap(upcoming_[i], upcoming_[pick(rng)]);
    }
}

void PlayQueue::set_shuffle(bool on) {
    shuffle_ = on;
    if (on) {
        shuffle_upcoming();
        return;
    }
    if (saved_order_.empty()) return;
    // The saved order is a picture of the list at the last shuffle: items
    // played, skipped or removed since are gone from upcoming and must not
    // come back, and items added since are not in it and must not be lost.
    // Items known to the saved order take the slots they hold among
    // themselves in it; the others stay where they are.
    std::unordered_set<uint64_t> saved_ids;
    for (const QueueItem& item : saved_order_) saved_ids.insert(item.id);
    std::unordered_set<uint64_t> upcoming_ids;
    for (const QueueItem& item : upcoming_) upcoming_ids.insert(item.id);

    std::vector<QueueItem> survivors;
    for (QueueItem& item : saved_order_) {
        if (upcoming_ids.count(item.id) != 0) survivors.push_back(std::move(item));
    }
    size_t next_survivor = 0;
    for (QueueItem& slot : upcoming_) {
        // Saved A, B, C, D with upcoming D, E, B gives survivors B, D in saved order; slots 0 and
        // 2 hold saved ids and become B and D, giving B, E, D.
        if (saved_ids.count(slot.id) != 0 && next_survivor < survivors.size())
            slot = std::move(survivors[next_survivor++]);
    }
    saved_order_.clear();
}

QueueItem make_queue_item(const SearchResult& result) {
    QueueItem item;
    item.kind = result.kind;
    item.uri = result.uri;
    item.title = result.title;
    item.subtitle = result.subtitle;
    item.artwork_url = result.artwork_url;
    item.is_live = result.is_live;
    item.duration_ms = badge_duration_ms(result.badge);
    return item;
}

int32_t badge_duration_ms(std::string_view badge) {
    if (badge.empty() || badge.front() < '0' || badge.front() > '9') return 0;
    // Each field saturates on its own; a field this large already exceeds the
    // result's range, so saturated arithmetic below cannot wrap.
    constexpr uint64_t kFieldLimit = uint64_t{1} << 40;
    uint64_t fields[3] = {0, 0, 0};
    int colons = 0;
    for (char c : badge) {
        if (c == ':') {
            if (++colons > 2) return 0;
            continue;
        }
        if (c < '0' || c > '9') return 0;
        uint64_t& f = fields[colons];
        // Capped at 2^40 per digit, so the multiplications below stay within 64 bits.
        f = std::min(kFieldLimit, f * 10 + static_cast<uint64_t>(c - '0'));
    }
    uint64_t seconds = 0;
    // No colon, as in "90", falls to the else branch and gives 0.
    if (colons == 1) {
        seconds = fields[0] * 60 + fields[1];
    } else if (colons == 2) {
        seconds = fields[0] * 3600 + fields[1] * 60 + fields[2];
    } else {
        return 0;
    }
    constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    // "1:05" gives fields 1 and 5, so 65 seconds and 65000 ms; any total above 2147483 seconds
    // saturates.
    if (seconds > kMax / 1000) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(seconds * 1000);
}

}  // namespace kelvane::plugin::rivulo
