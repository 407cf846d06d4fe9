#pragma once
// How often something happened per key within a minute of the caller's
// clock: a key's window opens with its first event and closes a minute later;
// the next event after that opens a new one. What happens past what the
// caller lets through within a window is said once, as a count, when the
// window closes, so that a peer cannot fill the log, while whoever reads it
// still learns what happened. Owns each key's open window; what counts as an
// event, and what to say, is the caller's.

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

namespace kelvane::plugin::murmel {

template <typename Key>
class MinuteTally {
public:
    static constexpr double kWindowSeconds = 60.0;

    struct Counted {
        bool opened = false;  // this event opened the key's window
        size_t count = 0;     // events in the window, this one included
        size_t closed = 0;    // events of the window this one closed; 0: none closed
    };
    // One more event of `key` at `now`.
    Counted add(const Key& key, double now) {
        auto [it, first] = windows_.try_emplace(key, Window{now, 0});
        Window& window = it->second;
        Counted counted;
        if (first) {
            counted.opened = true;
        } else if (now - window.opened_at >= kWindowSeconds) {
            counted.opened = true;
            counted.closed = window.count;
            window = Window{now, 0};
        }
        counted.count = ++window.count;
        return counted;
    }

    struct Closed {
        Key key;
        size_t count = 0;
    };
    // Forgets the windows closed before `now`, so that the list stays as
    // short as the keys seen lately; each is handed back with its count.
    std::vector<Closed> forget_closed(double now) {
        std::vector<Closed> closed;
        for (auto it = windows_.begin(); it != windows_.end();) {
            if (now - it->second.opened_at < kWindowSeconds) {
                ++it;
                continue;
            }
            closed.push_back({it->first, it->second.count});
            it = windows_.erase(it);
        }
        return closed;
    }
    // The events of the key's open window; 0 without one.
    size_t count(const Key& key) const {
        const auto it = windows_.find(key);
        return it == windows_.end() ? 0 : it->second.count;
    }
    void clear() { windows_.clear(); }
    size_t size() const { return windows_.size(); }

private:
    struct Window {
        double opened_at = 0.0;
        size_t count = 0;
    };
    std::map<Key, Window> windows_;
};

}  // namespace kelvane::plugin::murmel
