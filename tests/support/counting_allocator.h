#pragma once
#include <cstddef>

namespace kelvane::tests {

// Calls of the global operator new so far in this program, every thread.
size_t allocation_count();

}  // namespace kelvane::tests
