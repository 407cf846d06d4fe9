/*
 * Gives large buffers their own anonymous mapping that starts on a large-page boundary and covers
 * whole large pages, and asks the kernel to back such ranges with large pages.
 * allocate_large_block stores the kept length in the deleter so the block is later unmapped
 * exactly. Requests under one large page come from new[] with a zero length, which the deleter
 * takes as delete[].
 */
#include "platform/large_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace kelvane::platform {
namespace {

// 2 MiB: the value 2 shifted left by 20 bits.
constexpr uintptr_t kLargePage = uintptr_t{2} << 20;

}  // namespace

void advise_large_pages(void* data, size_t bytes) {
    const auto begin = reinterpret_cast<uintptr_t>(data);
    // Only whole large pages inside the block: the advice applies to whole pages.
    const uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (begin + bytes) & ~(kLargePage - 1);
    if (data == nullptr || end <= first) return;
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void LargeBlockDelete::operator()(char* data) const {
    if (mapped == 0) {
        delete[] data;
        return;
    }
    ::munmap(data, mapped);
}

LargeBlock allocate_large_block(size_t bytes) {
    if (bytes < kLargePage) return LargeBlock(new char[bytes]);
    // Keeps the round-up and the extra page below from wrapping past SIZE_MAX.
    if (bytes > SIZE_MAX - 2 * kLargePage) throw std::bad_alloc();
    // Rounds up to whole large pages: 3 MiB becomes 4 MiB.
    const size_t size = (bytes + kLargePage - 1) & ~(kLargePage - 1);
    // One large page more than needed, to cut an aligned block out of it.
    const size_t span = size + kLargePage;
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
    // Head and tail together come to exactly one large page, because span is size plus one page;
    // each piece is unmapped only when it is not empty.
    if (aligned > start) ::munmap(raw, aligned - start);
    const uintptr_t tail = start + span - (aligned + size);
    if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    auto* data = reinterpret_cast<char*>(aligned);
    ::madvise(data, size, MADV_HUGEPAGE);
    LargeBlockDelete free_it;
    // A non-zero length makes the deleter unmap exactly this range instead of calling delete[].
    free_it.mapped = size;
    return LargeBlock(data, free_it);
}

}  // namespace kelvane::platform
