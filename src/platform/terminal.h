#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace kelvane::platform {

// The standard descriptors, by the numbers every program starts with.
inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;

// True when standard input is a terminal a person types into.
bool stdin_is_terminal();

// True when standard error goes to a terminal (progress lines are worth drawing there).
bool stderr_is_terminal();

// True when the descriptor is a terminal.
bool is_terminal(int fd);

// Bytes waiting to be read on the descriptor, without reading or waiting; 0
// when none or when it cannot tell.
size_t input_bytes_waiting(int fd);

// Waits until the descriptor has input or `timeout_ms` passed (0: only
// looks); true when it has input. An interrupted wait goes on.
bool wait_for_input(int fd, int64_t timeout_ms);

// Reads what is there, up to `count` bytes, going on after an interruption:
// the count read, 0 at the end or when nothing is waiting on a descriptor that
// does not wait, -1 on failure.
[[nodiscard]] int64_t read_some(int fd, void* out, size_t count);

// Flushes what `stream` holds, then writes all `count` bytes straight to its
// descriptor, so a large block goes out in as few writes as the system allows.
// False when the flush or a write failed (a closed pipe, a full disk).
[[nodiscard]] bool write_past_buffer(std::FILE* stream, const void* data, size_t count);

}  // namespace kelvane::platform
