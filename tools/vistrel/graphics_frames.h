#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "vistrel/display_options.h"

namespace kelvane::vistrel {

// Writes escape frames (ESC "]800;" payload ESC "\") to a stream, each in one
// write followed by a flush, so the terminal sees every command as it is made.
class FrameWriter {
public:
    explicit FrameWriter(std::FILE* out) : out_(out) {}

    void write_graphics_command(std::string_view payload);

private:
    std::FILE* out_;
    std::string frame_;
};

// Payloads of the commands the tool sends. Values go in as given: callers
// make sure they hold nothing that could end the frame or add a field.
std::string query_payload();
std::string transmit_file_payload(uint32_t id, std::string_view format, std::string_view path);
std::string transmit_inline_payload(uint32_t id, std::string_view format, uint64_t size);
std::string data_payload(uint32_t id, std::string_view chunk, bool more);
std::string place_payload(uint32_t id, const DisplayOptions& options);

}  // namespace kelvane::vistrel
