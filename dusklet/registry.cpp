/*
 * Keeps the process-wide state of the bridge behind one mutex: tagged handles for bridges and
 * result sets, call counts, queued injected failures, latches, settings, the catalogue and the
 * login clock. encode builds each handle from a fixed 16-bit tag, the kind at bit 40 and a 40-bit
 * id. Every lookup goes through decode, which faults on null, foreign, mismatched or never-issued
 * handles before any map is searched. An id that was issued but is absent from its map means the
 * object was already destroyed or freed. The clock fields are atomics that are read and written
 * without taking the mutex.
 */
#include "dusklet/registry.h"

#include "dusklet/bridge.h"
#include "platform/clock.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kelvane::dusklet {
namespace {

// Handle bits: a 16-bit tag no user-space address carries, the kind, the id.
constexpr uint64_t kTag = 0xD05Cull << 48;
// Selects the top 16 bits, where the tag sits; decode compares them with kTag and refuses any
// value whose top bits differ as foreign.
constexpr uint64_t kTagMask = 0xFFFFull << 48;
constexpr int kKindShift = 40;
// Ids use the low 40 bits, which leaves bits 40..47 for the kind.
constexpr uint64_t kIdMask = (1ull << kKindShift) - 1;

void* encode(HandleKind kind, uint64_t id) {
    // For example, kind track_set (4) with id 7 gives kTag | (4 << 40) | 7.
    uint64_t bits = kTag | (static_cast<uint64_t>(kind) << kKindShift) | (id & kIdMask);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(bits));
}

std::string hex_of(const void* handle) {
    char text[32];
    // Thirty-two bytes hold "0x", the sixteen hex digits of a 64-bit value and the NUL.
    std::snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(handle));
    return text;
}

}  // namespace

namespace {

// get creates it on first use and release_registry is the only place that deletes it; it is atomic
// so concurrent first calls agree on one instance.
std::atomic<Registry*> g_registry{nullptr};

// Runs when the library is unloaded, and at process exit. Every bridge gone
// means no thread of ours is left to call in, so the registry goes with the
// library instead of leaking once per load. With a bridge still live (its
// owner never destroyed it), its threads may still call in: it stays.
__attribute__((destructor)) void release_registry() {
    Registry* registry = g_registry.load(std::memory_order_acquire);
    if (registry == nullptr || registry->live_bridges() != 0) return;
    g_registry.store(nullptr, std::memory_order_release);
    delete registry;
}

}  // namespace

Registry& Registry::get() {
    Registry* registry = g_registry.load(std::memory_order_acquire);
    if (registry != nullptr) return *registry;
    auto* made = new Registry;
    // When the race is lost, compare_exchange_strong writes the winner into registry, so the loser
    // frees its own instance and returns the one already published.
    if (g_registry.compare_exchange_strong(registry, made, std::memory_order_acq_rel)) return *made;
    delete made;  // another thread made it first
    return *registry;
}

void Registry::fault(std::string_view op, std::string message) {
    // Does not take mutex_, so decode and the leak reports can call it while they hold the lock.
    faults_.record(Fault{std::string(op), std::move(message)});
}

void Registry::count_call(std::string_view op) {
    std::lock_guard lock(mutex_);
    auto it = calls_.find(op);
    // std::less<> lets find take the string_view directly; a string key is built only on an op's
    // first call, starting from zero.
    if (it == calls_.end()) it = calls_.emplace(std::string(op), 0).first;
    ++it->second;
}

int64_t Registry::call_count(std::string_view op) const {
    std::lock_guard lock(mutex_);
    auto it = calls_.find(op);
    // An op that was never counted reads as zero.
    return it == calls_.end() ? 0 : it->second;
}

std::optional<uint64_t> Registry::decode(std::string_view op, const void* handle, HandleKind kind, uint64_t next_id) {
    const std::string expected = handle_kind_name(kind);
    if (handle == nullptr) {
        fault(op, "null " + expected);
        return std::nullopt;
    }
    uint64_t bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
    if ((bits & kTagMask) != kTag) {
        fault(op, "unknown " + expected + " " + hex_of(handle) + " (not made by this bridge)");
        return std::nullopt;
    }
    // Removing the tag leaves only the kind byte; a value outside the enum is named "handle" in
    // the message.
    auto actual = static_cast<HandleKind>((bits & ~kTagMask) >> kKindShift);
    if (actual != kind) {
        fault(op, std::string("a ") + handle_kind_name(actual) + " passed where a " + expected + " is expected");
        return std::nullopt;
    }
    uint64_t id = bits & kIdMask;
    // Ids start at 1 and only grow, so 0, or any id not below the next one to issue, was never
    // handed out; callers report a smaller id missing from the map as used after release.
    if (id == 0 || id >= next_id) {
        fault(op, "unknown " + expected + " " + hex_of(handle));
        return std::nullopt;
    }
    return id;
}

uint64_t Registry::reserve_bridge_id() {
    std::lock_guard lock(mutex_);
    // The id is drawn before the Bridge exists, so add_bridge reads it back from bridge->id()
    // instead of drawing one.
    return next_bridge_id_++;
}

void* Registry::add_bridge(std::shared_ptr<Bridge> bridge) {
    std::lock_guard lock(mutex_);
    uint64_t id = bridge->id();
    bridges_[id] = BridgeEntry{std::move(bridge), false};
    return encode(HandleKind::bridge, id);
}

std::shared_ptr<Bridge> Registry::enter_bridge(std::string_view op, const void* handle) {
    std::lock_guard lock(mutex_);
    auto id = decode(op, handle, HandleKind::bridge, next_bridge_id_);
    if (!id) return nullptr;
    auto it = bridges_.find(*id);
    if (it == bridges_.end()) {
        fault(op, "bridge handle " + hex_of(handle) + " used after sp_bridge_destroy");
        return nullptr;
    }
    // Entered under the registry lock, so a destroy that takes the bridge out
    // afterwards sees this call running.
    it->second.bridge->enter_call(op);
    // Returns a shared_ptr copy, so the bridge outlives its removal from the map while this call
    // still holds it.
    return it->second.bridge;
}

std::shared_ptr<Bridge> Registry::remove_bridge(std::string_view op, const void* handle) {
    std::lock_guard lock(mutex_);
    auto id = decode(op, handle, HandleKind::bridge, next_bridge_id_);
    if (!id) return nullptr;
    auto it = bridges_.find(*id);
    if (it == bridges_.end()) {
        fault(op, "bridge handle " + hex_of(handle) + " destroyed twice");
        return nullptr;
    }
    // Moved out rather than destroyed here, so the caller shuts it down after the lock is
    // released; a second destroy then finds no entry and faults.
    std::shared_ptr<Bridge> bridge = std::move(it->second.bridge);
    bridges_.erase(it);
    return bridge;
}

std::vector<std::shared_ptr<Bridge>> Registry::bridges() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Bridge>> out;
    // Returns a snapshot so callers can call into each bridge without holding mutex_, as
    // set_manual_clock does.
    for (const auto& [id, entry] : bridges_) out.push_back(entry.bridge);
    return out;
}

void* Registry::add_set(std::shared_ptr<ResultSet> set) {
    std::lock_guard lock(mutex_);
    // All three set kinds share this counter, separate from the bridge counter, so a set id can
    // equal a bridge id; the kind bits keep the two handles apart.
    uint64_t id = next_set_id_++;
    // Read before set is moved into the map.
    HandleKind kind = set->kind;
    sets_[id] = SetEntry{std::move(set), false};
    return encode(kind, id);
}

std::shared_ptr<const ResultSet> Registry::find_set(std::string_view op, const void* handle, HandleKind kind) {
    std::lock_guard lock(mutex_);
    auto id = decode(op, handle, kind, next_set_id_);
    if (!id) return nullptr;
    auto it = sets_.find(*id);
    if (it == sets_.end()) {
        fault(op, std::string(handle_kind_name(kind)) + " " + hex_of(handle) + " used after it was freed");
        return nullptr;
    }
    return it->second.set;
}

void Registry::free_set(std::string_view op, const void* handle, HandleKind kind) {
    if (handle == nullptr) return;      // like free(NULL)
    std::shared_ptr<ResultSet> doomed;  // released outside the lock
    // Declared after doomed, so the lock is destroyed first and the set's last reference drops
    // only once mutex_ is free.
    std::lock_guard lock(mutex_);
    auto id = decode(op, handle, kind, next_set_id_);
    if (!id) return;
    auto it = sets_.find(*id);
    if (it == sets_.end()) {
        fault(op, std::string(handle_kind_name(kind)) + " " + hex_of(handle) + " freed twice");
        return;
    }
    doomed = std::move(it->second.set);
    sets_.erase(it);
}

size_t Registry::live_sets() const {
    std::lock_guard lock(mutex_);
    return sets_.size();
}

size_t Registry::live_bridges() const {
    std::lock_guard lock(mutex_);
    return bridges_.size();
}

int Registry::report_unfreed_sets(std::string_view op, uint64_t bridge_id) {
    std::lock_guard lock(mutex_);
    int reported = 0;
    for (auto& [id, entry] : sets_) {
        // Sets of other bridges are skipped; check_leaks shares the leak_reported flag, so a set
        // named here is not named again there.
        if (entry.leak_reported || entry.set->bridge_id != bridge_id) continue;
        entry.leak_reported = true;
        ++reported;
        fault(op, std::string(handle_kind_name(entry.set->kind)) + " from " + entry.set->origin +
                      " never freed before its bridge was destroyed");
    }
    return reported;
}

int Registry::check_leaks() {
    std::lock_guard lock(mutex_);
    int reported = 0;
    for (auto& [id, entry] : sets_) {
        if (entry.leak_reported) continue;
        entry.leak_reported = true;
        ++reported;
        fault("dusklet_control_check_leaks",
              std::string(handle_kind_name(entry.set->kind)) + " from " + entry.set->origin + " never freed");
    }
    // Bridges are reported after sets, and their handles are rebuilt with encode so the message
    // shows the value the caller holds.
    for (auto& [id, entry] : bridges_) {
        if (entry.leak_reported) continue;
        entry.leak_reported = true;
        ++reported;
        fault("dusklet_control_check_leaks", "bridge " + hex_of(encode(HandleKind::bridge, id)) + " never destroyed");
    }
    return reported;
}

void Registry::push_failure(std::string op, std::string message) {
    std::lock_guard lock(mutex_);
    // Messages queue per op in the order they are pushed; pop_failure takes the oldest.
    failures_[std::move(op)].push_back(std::move(message));
}

std::optional<std::string> Registry::pop_failure(std::string_view op) {
    std::lock_guard lock(mutex_);
    auto it = failures_.find(op);
    if (it == failures_.end() || it->second.empty()) return std::nullopt;
    std::string message = std::move(it->second.front());
    it->second.erase(it->second.begin());
    // An emptied queue is dropped, so failures_ holds only ops that still have messages waiting.
    if (it->second.empty()) failures_.erase(it);
    return message;
}

void Registry::hold(std::string_view op) {
    std::lock_guard lock(mutex_);
    auto it = latches_.find(op);
    if (it == latches_.end()) it = latches_.emplace(std::string(op), Latch{}).first;
    // Creates the latch on the first hold; holding an op twice has the same effect as holding it
    // once.
    it->second.closed = true;
}

void Registry::release(std::string_view op) {
    std::lock_guard lock(mutex_);
    auto it = latches_.find(op);
    // Releasing an op that was never held changes nothing, but waiters are still woken.
    if (it != latches_.end()) it->second.closed = false;
    latch_cv_.notify_all();
}

bool Registry::wait_held(std::string_view op, int32_t count, int32_t timeout_ms) {
    std::unique_lock lock(mutex_);
    // Returns false if timeout_ms passes before count calls are waiting at the latch; pass_latch
    // notifies on each arrival so this predicate is checked again.
    return latch_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
        auto it = latches_.find(op);
        return it != latches_.end() && it->second.waiting >= count;
    });
}

bool Registry::pass_latch(std::string_view op, const std::atomic<bool>* cancelled) {
    std::unique_lock lock(mutex_);
    auto it = latches_.find(op);
    // An op that was never held, or has been released, passes at once with true.
    if (it == latches_.end() || !it->second.closed) return true;
    // Entries are never erased while a call waits on them, so `it` stays valid.
    ++it->second.waiting;
    latch_cv_.notify_all();
    auto is_cancelled = [&] { return cancelled != nullptr && cancelled->load(); };
    // Wakes on release, or on a cancel flag set elsewhere once wake_latches or another notify
    // runs, because the flag is not guarded by mutex_.
    latch_cv_.wait(lock, [&] { return !it->second.closed || is_cancelled(); });
    --it->second.waiting;
    latch_cv_.notify_all();
    // A call that was both released and cancelled reports the cancellation.
    return !is_cancelled();
}

void Registry::wake_latches() {
    std::lock_guard lock(mutex_);
    latch_cv_.notify_all();
}

Settings Registry::settings() const {
    std::lock_guard lock(mutex_);
    // Returned by value, so callers keep a consistent copy without holding the lock.
    return settings_;
}

void Registry::update_settings(const std::function<void(Settings&)>& change) {
    std::lock_guard lock(mutex_);
    // change runs under mutex_, which is not recursive, so it must not call Registry methods that
    // lock.
    change(settings_);
}

std::shared_ptr<const Catalogue> Registry::catalogue() const {
    std::lock_guard lock(mutex_);
    // Falls back to Catalogue::empty(), so callers never see null, even after reset clears
    // catalogue_.
    return catalogue_ ? catalogue_ : Catalogue::empty();
}

void Registry::set_catalogue(std::shared_ptr<const Catalogue> catalogue) {
    std::lock_guard lock(mutex_);
    catalogue_ = std::move(catalogue);
    // Marks the choice as made even for a null catalogue, so ensure_catalogue will not load the
    // file over it.
    catalogue_chosen_ = true;
}

bool Registry::ensure_catalogue(std::string& error) {
    {
        std::lock_guard lock(mutex_);
        // Checked under the lock, which is then released while the file is read, so other calls do
        // not wait on disk reads.
        if (catalogue_chosen_) return true;
    }
    const char* path = std::getenv("KELVANE_DUSKLET_CATALOGUE");
    std::shared_ptr<const Catalogue> loaded;
    // An unset or empty variable gives the empty catalogue and no error.
    if (path == nullptr || *path == '\0') {
        loaded = Catalogue::empty();
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            error = std::string("cannot read the catalogue file ") + path;
            // Nothing is stored on failure, so the next call tries the file again.
            return false;
        }
        std::ostringstream text;
        text << in.rdbuf();
        std::string problem;
        loaded = Catalogue::parse(text.str(), problem);
        if (!loaded) {
            error = std::string(path) + ": " + problem;
            return false;
        }
    }
    std::lock_guard lock(mutex_);
    if (!catalogue_chosen_) {  // a control may have set one meanwhile: it wins
        catalogue_ = std::move(loaded);
        catalogue_chosen_ = true;
    }
    return true;
}

int64_t Registry::login_clock_ms() const {
    // With the manual clock on, the stored value is returned as it is; otherwise the monotonic
    // clock is shifted by every advance so far, so monotonic 1000 with offset 500 reads 1500.
    if (manual_clock_.load()) return manual_login_clock_ms_.load();
    return platform::monotonic_ms() + login_clock_offset_ms_.load();
}

void Registry::advance_login_clock(int64_t ms) {
    if (manual_clock_.load()) {
        manual_login_clock_ms_ += ms;
    } else {
        // Advancing while the clock runs adds to the offset, so the running clock jumps ahead as
        // well.
        login_clock_offset_ms_ += ms;
    }
}

void Registry::set_manual_clock(bool on) {
    // The login clock goes on from where it stands, so deadlines keep their distance.
    if (on && !manual_clock_.load()) {
        manual_login_clock_ms_ = login_clock_ms();
    } else if (!on && manual_clock_.load()) {
        // Switching on at 1500 freezes the clock at 1500; after advancing 200 it reads 1700, and
        // switching off at monotonic 1100 sets the offset to 600, so the clock still reads 1700
        // and then runs on.
        login_clock_offset_ms_ = manual_login_clock_ms_.load() - platform::monotonic_ms();
    }
    manual_clock_ = on;
    // Each bridge's player is told after the switch, through a snapshot, so no player is called
    // under mutex_.
    for (const auto& bridge : bridges()) bridge->player().clock_changed();
}

void Registry::reset() {
    std::map<uint64_t, BridgeEntry> doomed;
    {
        std::lock_guard lock(mutex_);
        // Bridges are taken out under the lock but shut down after it is released; mutex_ is not
        // recursive, so a shut_down that called back into the registry would otherwise deadlock.
        doomed.swap(bridges_);
        for (auto it = latches_.begin(); it != latches_.end();) {
            it->second.closed = false;
            // Every latch is opened; latches with waiting calls stay because pass_latch holds an
            // iterator into them, and the rest are erased.
            it = it->second.waiting == 0 ? latches_.erase(it) : std::next(it);
        }
        latch_cv_.notify_all();
    }
    // Returns to the running clock before any bridge shuts down.
    manual_clock_ = false;
    for (auto& [id, entry] : doomed) entry.bridge->shut_down("dusklet_control_reset", false);
    doomed.clear();

    std::map<uint64_t, SetEntry> sets;
    {
        std::lock_guard lock(mutex_);
        // Sets are swapped out here and destroyed when sets leaves scope, after the lock has been
        // released.
        sets.swap(sets_);
        calls_.clear();
        failures_.clear();
        settings_ = Settings{};
        catalogue_.reset();
        catalogue_chosen_ = false;
    }
    // The offset is zeroed once manual_clock_ is off, so the clock again reads plain monotonic
    // time.
    login_clock_offset_ms_ = 0;
    faults_.clear();
    // Leaves the fault log empty with echo on, whatever a control had set before.
    faults_.set_echo(true);
}

}  // namespace kelvane::dusklet
