#pragma once
#include <algorithm>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kelvane::devhost {

class Plugin;

// The records a service hands out ids for (widgets, panels, dialogs, images,
// vault values, streams...): each with the plug-in that owns it. An id that
// was given out and removed since is told apart from a made-up id, so a later
// call on it reads "was destroyed" rather than "unknown". Counted ids are
// never given out twice, so every id below the next one that names no live
// record was removed: nothing needs remembering, however many records come
// and go. Only ids the caller chose (add_as) are remembered once removed,
// until the same id is added again.
//
// `Record` has a member `Plugin* owner` and the id member named by `Key`
// (`&Record::id` unless given; it may be a base's member); the table sets both. Records keep their address for
// their whole life. Not thread-safe: a service whose operations run on any
// thread locks around its table.
template <class Record, class Id, auto Key = &Record::id>
class HandleTable {
public:
    // Ids are counted from `first` (panels and dialogs count from 0).
    explicit HandleTable(Id first = Id{1}) : first_(first), next_(first) {}

    Record& add(Plugin* owner) { return add_as(next_++, owner); }

    // A record under an id the caller chose (the address of a vault value); an
    // earlier removal of that id is forgotten.
    Record& add_as(Id id, Plugin* owner) {
        auto record = std::make_unique<Record>();
        (*record).*Key = id;
        record->owner = owner;
        Record& ref = *record;
        live_[id] = std::move(record);
        removed_chosen_.erase(id);
        ++added_;
        return ref;
    }

    Record* find(Id id) {
        auto it = live_.find(id);
        return it == live_.end() ? nullptr : it->second.get();
    }
    const Record* find(Id id) const {
        auto it = live_.find(id);
        return it == live_.end() ? nullptr : it->second.get();
    }
    bool was_removed(Id id) const {
        if (live_.count(id) != 0) return false;
        return counted(id) || removed_chosen_.count(id) != 0;
    }

    // False when the id names no live record.
    bool remove(Id id) {
        if (live_.erase(id) == 0) return false;
        if (!counted(id)) removed_chosen_.insert(id);
        ++removed_count_;
        return true;
    }

    // Removes every record of `owner`; `before` (if any) sees each one first.
    template <class F>
    size_t remove_owned_by(const Plugin* owner, F&& before) {
        std::vector<Id> doomed;
        for (const auto& [id, r] : live_) {
            if (r->owner == owner) doomed.push_back(id);
        }
        std::sort(doomed.begin(), doomed.end());
        for (Id id : doomed) {
            if (Record* r = find(id)) before(*r);
            remove(id);
        }
        return doomed.size();
    }
    size_t remove_owned_by(const Plugin* owner) {
        return remove_owned_by(owner, [](Record&) {});
    }

    size_t count_owned_by(const Plugin* owner) const {
        size_t n = 0;
        for (const auto& [id, r] : live_) {
            if (r->owner == owner) ++n;
        }
        return n;
    }

    // The live record of the lowest id that `pred` holds for; null if none.
    template <class Pred>
    const Record* first_where(Pred&& pred) const {
        const std::pair<const Id, std::unique_ptr<Record>>* best = nullptr;
        for (const auto& entry : live_) {
            if ((best == nullptr || entry.first < best->first) && pred(static_cast<const Record&>(*entry.second)))
                best = &entry;
        }
        return best ? best->second.get() : nullptr;
    }

    // Live records in id order.
    std::vector<Record*> records() { return in_id_order<Record*>(); }
    std::vector<const Record*> records() const { return in_id_order<const Record*>(); }

    size_t size() const { return live_.size(); }
    bool empty() const { return live_.empty(); }
    // Removed ids kept to tell them apart later: only chosen ones (add_as).
    size_t remembered_removals() const { return removed_chosen_.size(); }
    size_t added() const { return added_; }            // ever
    size_t removed() const { return removed_count_; }  // ever

private:
    // The id was given out by add (it may have been removed since).
    bool counted(Id id) const { return id >= first_ && id < next_; }

    template <class Pointer>
    std::vector<Pointer> in_id_order() const {
        std::vector<Pointer> out;
        out.reserve(live_.size());
        for (const auto& [id, r] : live_) out.push_back(r.get());
        std::sort(out.begin(), out.end(), [](const Record* a, const Record* b) { return (*a).*Key < (*b).*Key; });
        return out;
    }

    // Hashed: a panel of a hundred thousand lines looks its widgets up by id
    // many times a frame; the few callers that want id order sort.
    std::unordered_map<Id, std::unique_ptr<Record>> live_;
    // Removed ids of add_as that are not counted ones; the vault's are the
    // addresses of released copies, which the allocator soon hands out again.
    std::unordered_set<Id> removed_chosen_;
    Id first_;
    Id next_;
    size_t added_ = 0, removed_count_ = 0;
};

}  // namespace kelvane::devhost
