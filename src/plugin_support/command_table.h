#pragma once
#include <cstddef>

#include "kelvane/plugin_api.h"

namespace kelvane {

// Registers each row in table order, then binds its default chord when it has one.
void register_commands(KelvaneHost* host, const CommandSpec* rows, size_t count);

template <size_t N>
void register_commands(KelvaneHost* host, const CommandSpec (&rows)[N]) {
    register_commands(host, rows, N);
}

}  // namespace kelvane
