#include "rivulo/plugin/gl_entry_points.h"

#include <atomic>

namespace kelvane::plugin::rivulo {
namespace {

// Set on the host thread during init; atomic so that a reader on another
// thread never races the store.
std::atomic<bool> g_loaded{false};

}  // namespace

bool gl_entry_points_loaded() {
    return g_loaded.load(std::memory_order_acquire);
}

void set_gl_entry_points_loaded(bool loaded) {
    g_loaded.store(loaded, std::memory_order_release);
}

}  // namespace kelvane::plugin::rivulo
