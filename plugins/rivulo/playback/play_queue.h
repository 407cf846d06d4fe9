#pragma once
// The plug-in's one list of items to play: those still to come, the one
// playing now and those already played, with repeat and shuffle. It keeps
// records only and plays nothing; host thread only, no lock.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rivulo/model/search_result.h"

namespace kelvane::plugin::rivulo {

struct QueueItem {
    ProviderKind kind = ProviderKind::youtube;
    std::string uri;
    std::string title;
    std::string subtitle;
    std::string artwork_url;
    int32_t duration_ms = 0;  // 0 when unknown
    bool is_live = false;
    uint64_t id = 0;  // given by the queue; 0 until the item is added
};

enum class RepeatMode : int32_t { off = 0, all = 1, one = 2 };

class PlayQueue {
public:
    // A copy with the next id goes to the end of the upcoming items.
    void append(const QueueItem& item);
    // A copy with the next id goes before `index`, clamped to 0..upcoming size.
    void insert(int32_t index, const QueueItem& item);
    // Removes upcoming[index]; nothing outside the list.
    void remove(int32_t index);
    // Moves on to the next item; false when nothing is left. With repeat one
    // the current item stays; with repeat all the history comes round again.
    bool advance();
    // Goes back to the most recently played item; false when there is none.
    bool previous();
    // Makes upcoming[index] current; the skipped items go to the history.
    void jump_to(int32_t index);
    // The current item goes back to the front of the upcoming items, keeping
    // its id, and nothing is current: an item something else took the player
    // from before its end waits to be played, neither skipped nor counted as
    // played. False when nothing was current.
    bool put_back_current();

    // The current item (changes with later operations), or null.
    const QueueItem* current() const { return has_current_ ? &current_ : nullptr; }
    bool has_current() const { return has_current_; }

    // Takes 0, 1 or 2; ignores anything else.
    void set_repeat_mode(int32_t mode);
    void cycle_repeat_mode();
    RepeatMode repeat_mode() const { return repeat_mode_; }

    // On: shuffles the upcoming items (again, when already on), saving their
    // order first. Off: brings the saved order back for the items still
    // upcoming; items added while shuffled keep their places among them.
    void set_shuffle(bool on);
    bool shuffle() const { return shuffle_; }

    const std::vector<QueueItem>& upcoming() const { return upcoming_; }
    const std::vector<QueueItem>& history() const { return history_; }  // most recent first
    const std::vector<QueueItem>& saved_order() const { return saved_order_; }
    uint64_t next_id() const { return next_id_; }

private:
    void shuffle_upcoming();
    void push_history(QueueItem item);

    uint64_t next_id_ = 1;
    std::vector<QueueItem> upcoming_;
    std::vector<QueueItem> history_;
    QueueItem current_;
    bool has_current_ = false;
    RepeatMode repeat_mode_ = RepeatMode::off;
    bool shuffle_ = false;
    std::vector<QueueItem> saved_order_;
};

// A queue item (id 0) from a search result; the duration comes from its badge.
QueueItem make_queue_item(const SearchResult& result);

// Milliseconds of a badge written "m:ss" or "h:mm:ss" (fields unbounded, an
// empty field counting 0), saturated to the signed 32-bit range; 0 for
// anything else (labels such as "LIVE", no ':', more than two ':', any other
// character, or a text not starting with a digit).
int32_t badge_duration_ms(std::string_view badge);

}  // namespace kelvane::plugin::rivulo
