#pragma once
#include <cstddef>
#include <memory>

namespace kelvane::platform {

// Asks for the memory of a large block that nothing has touched yet to come
// in large pages where the system can give them: filling hundreds of
// megabytes one small page at a time costs more than the filling itself.
// Only a hint; blocks below one large page are left as they are.
void advise_large_pages(void* data, size_t bytes);

// Frees a block of allocate_large_block, or one of new[] (`mapped` 0), so a
// plain array converts into a LargeBlock.
struct LargeBlockDelete {
    size_t mapped = 0;
    LargeBlockDelete() = default;
    LargeBlockDelete(std::default_delete<char[]>) {}  // NOLINT: converts on purpose
    void operator()(char* data) const;
};
using LargeBlock = std::unique_ptr<char[], LargeBlockDelete>;

// An uninitialised block of at least `bytes`. A large one is mapped on its
// own, starting on a large-page boundary and in whole large pages, with large
// pages asked for: an allocator's block starts just past its own header, so
// its first large page always comes one small page at a time, and on a
// virtual machine each small page of new memory costs far more than its
// bytes. Smaller blocks come from new[]. Throws std::bad_alloc.
LargeBlock allocate_large_block(size_t bytes);

}  // namespace kelvane::platform
