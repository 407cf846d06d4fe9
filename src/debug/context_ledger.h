#pragma once
// A ring of the most recent GL context switches, for the moment something is
// released in the wrong context: the dump shows which switches led there.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace kelvane::debug {

struct alignas(32) LedgerEntry {
    uint64_t sequence = 0;  // number of the switch, counted from 0
    int32_t frame = -1;     // frame tag of the recording thread
    int64_t wall_ms = 0;    // when it was recorded
    void* from_context = nullptr;
    void* to_context = nullptr;
    const char* reason = "";
    const char* file = nullptr;
    int32_t line = 0;
    std::string note;
};

class ContextLedger {
public:
    static constexpr size_t kCapacity = 256;

    static ContextLedger& instance();
    ContextLedger();  // an empty ledger of its own (tests)
    ContextLedger(const ContextLedger&) = delete;
    ContextLedger& operator=(const ContextLedger&) = delete;

    // Stores one switch at the write position and moves on, overwriting the
    // oldest entry once the ring is full. `reason` and `file` must outlive the
    // ledger (string literals).
    void record(void* from_context, void* to_context, const char* reason, const char* file, int32_t line,
                std::string note = {});

    // Copies up to `n` entries, newest first, into `out`; returns how many.
    size_t snapshot(LedgerEntry* out, size_t n) const;

    // Logs a header and up to `n` entries (newest first) at info level in the
    // context category of the process-wide logger.
    void dump(size_t n) const;

    size_t capacity() const { return kCapacity; }
    uint64_t count() const;

private:
    mutable std::mutex mutex_;
    std::unique_ptr<LedgerEntry[]> entries_;
    uint64_t write_position_ = 0;
    uint64_t count_ = 0;
};

}  // namespace kelvane::debug
