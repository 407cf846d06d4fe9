#pragma once
#include <cstddef>

namespace kelvane::platform {

// Asks for the memory of a large block that nothing has touched yet to come
// in large pages where the system can give them: filling hundreds of
// megabytes one small page at a time costs more than the filling itself.
// Only a hint; blocks below one large page are left as they are.
void advise_large_pages(void* data, size_t bytes);

}  // namespace kelvane::platform
