#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "vistrel/display_options.h"

namespace kelvane::vistrel {

// Writes escape frames (ESC "]800;" payload ESC "\") to a stream, each frame
// whole in one write, so the terminal never sees part of a frame followed by
// something else.
class FrameWriter {
public:
    explicit FrameWriter(std::FILE* out) : out_(out) {}

    // One frame, written and flushed at once. False when the output refused
    // it (a closed pipe, a full disk).
    [[nodiscard]] bool write_graphics_command(std::string_view payload);
    // Many whole frames (see append_frame) in one write: a large image goes
    // out in a few large writes instead of one per frame. False as above.
    [[nodiscard]] bool write_frames(std::string_view frames);

private:
    std::FILE* out_;
    std::string frame_;
};

// Appends one frame carrying `payload` to `out`.
void append_frame(std::string& out, std::string_view payload);
// The most a data frame of `count` bytes takes (see write_data_frame).
constexpr size_t data_frame_capacity(size_t count) {
    // ESC "]800;cmd=data,id=" 10 digits ",chunk=" base64 ",more=false" ESC "\".
    return 6 + 12 + 10 + 7 + (count + 2) / 3 * 4 + 11 + 2;
}
// Writes the data frame carrying the base64 text of `count` bytes at `out`,
// encoding straight into place; returns the end of what it wrote.
char* write_data_frame(char* out, uint32_t id, const uint8_t* bytes, size_t count, bool more);

// Payloads of the commands the tool sends. Values go in as given: callers
// make sure they hold nothing that could end the frame or add a field.
std::string query_payload();
std::string transmit_file_payload(uint32_t id, std::string_view format, std::string_view path);
std::string transmit_inline_payload(uint32_t id, std::string_view format, uint64_t size);
std::string data_payload(uint32_t id, std::string_view chunk, bool more);
std::string place_payload(uint32_t id, const DisplayOptions& options);

}  // namespace kelvane::vistrel
