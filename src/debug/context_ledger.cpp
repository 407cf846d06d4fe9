/*
 * Keeps the last 256 GL context switches in a fixed ring guarded by a mutex. Each entry is tagged
 * with the recording thread's frame, the wall clock, the two contexts and the call site. record
 * fills an entry outside the lock and takes the lock only to number and store it. snapshot copies
 * entries newest first, and dump logs such a copy through the process-wide logger after the ledger
 * lock is released.
 */
#include "debug/context_ledger.h"

#include <algorithm>
#include <vector>

#include "debug/debug_logger.h"
#include "platform/clock.h"

namespace kelvane::debug {

namespace {

// Returns the text after the last slash or backslash; a null path, or one with no separator at
// all, yields "?".
const char* file_name_or_unknown(const char* path) {
    if (path == nullptr) return "?";
    const char* base = nullptr;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') base = p + 1;
    }
    return base != nullptr ? base : "?";
}

}  // namespace

ContextLedger& ContextLedger::instance() {
    static ContextLedger ledger;
    return ledger;
}

ContextLedger::ContextLedger() : entries_(std::make_unique<LedgerEntry[]>(kCapacity)) {}

void ContextLedger::record(void* from_context, void* to_context, const char* reason, const char* file, int32_t line,
                           std::string note) {
    // The entry is filled before locking, so the clock read and the note move do not hold up other
    // recorders.
    LedgerEntry entry;
    entry.frame = thread_debug_context().frame;
    entry.wall_ms = platform::wall_clock_ms();
    entry.from_context = from_context;
    entry.to_context = to_context;
    entry.reason = reason != nullptr ? reason : "";
    entry.file = file;
    entry.line = line;
    entry.note = std::move(note);
    std::lock_guard lock(mutex_);
    // write_position_ and count_ both advance once per record and are never reset, so the sequence
    // equals the position the entry took.
    entry.sequence = count_;
    entries_[write_position_ % kCapacity] = std::move(entry);
    ++write_position_;
    ++count_;
}

size_t ContextLedger::snapshot(LedgerEntry* out, size_t n) const {
    std::lock_guard lock(mutex_);
    const size_t available = static_cast<size_t>(std::min<uint64_t>(count_, kCapacity));
    const size_t taken = std::min(available, n);
    // Example: after 300 records, write_position_ is 300 and 256 entries are available; i = 0
    // reads slot 299 % 256 = 43, the newest, and i = 255 reads slot 44, the oldest kept.
    for (size_t i = 0; i < taken; ++i) out[i] = entries_[(write_position_ - i - 1) % kCapacity];
    return taken;
}

uint64_t ContextLedger::count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

void ContextLedger::dump(size_t n) const {
    // At most the whole ring is copied, so the vector never exceeds 256 entries.
    const size_t wanted = std::min(n, capacity());
    std::vector<LedgerEntry> entries(wanted);
    const size_t taken = snapshot(entries.data(), wanted);
    // Logged after the ledger's own lock is released: the logger's lock never
    // nests inside it.
    DebugLogger& logger = DebugLogger::instance();
    // This is checked after the snapshot; when the category or level is off, the copy is dropped
    // without being logged.
    if (!logger.should_log(kLevelInfo, kCategoryContext)) return;
    debug_log(logger, kLevelInfo, kCategoryContext, __FILE__, __LINE__,
              "=== Context ledger: last %zu switches (capacity=%zu) ===", taken, capacity());
    for (size_t i = 0; i < taken; ++i) {
        const LedgerEntry& e = entries[i];
        debug_log(logger, kLevelInfo, kCategoryContext, __FILE__, __LINE__,
                  "  [-%zu] frame=%d %p->%p reason=\"%s\" %s:%d", i, e.frame, e.from_context, e.to_context, e.reason,
                  file_name_or_unknown(e.file), e.line);
    }
}

}  // namespace kelvane::debug
