/*
 * Builds the escape frames the tool sends: ESC "]800;", then a payload of comma-separated
 * key=value fields starting with cmd, then ESC "\". Payloads are built as strings, and FrameWriter
 * sends them one frame per write. write_data_frame encodes a chunk straight into a caller's
 * buffer, so that many frames can leave together through write_frames.
 */
#include "vistrel/graphics_frames.h"

#include <charconv>
#include <cstring>

#include "platform/terminal.h"
#include "vistrel/base64.h"

namespace kelvane::vistrel {
namespace {

std::string with_id(std::string_view command, uint32_t id) {
    std::string payload = "cmd=";
    payload.append(command);
    payload.append(",id=");
    payload.append(std::to_string(id));
    return payload;
}

constexpr std::string_view kFrameStart = "\x1b]800;";
constexpr std::string_view kFrameEnd = "\x1b\\";

}  // namespace

bool FrameWriter::write_graphics_command(std::string_view payload) {
    // The member buffer is reused between calls, and clearing it keeps an earlier frame from going
    // out again.
    frame_.clear();
    append_frame(frame_, payload);
    return write_frames(frame_);
}

bool FrameWriter::write_frames(std::string_view frames) {
    // Past the stream's buffer: through it a frame larger than the buffer
    // would go out in two writes.
    return platform::write_past_buffer(out_, frames.data(), frames.size());
}

void append_frame(std::string& out, std::string_view payload) {
    out.append(kFrameStart).append(payload).append(kFrameEnd);
}

// The caller's buffer needs data_frame_capacity(count) free characters from out.
char* write_data_frame(char* out, uint32_t id, const uint8_t* bytes, size_t count, bool more) {
    const auto put = [&out](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        out += text.size();
    };
    put(kFrameStart);
    put("cmd=data,id=");
    // The largest uint32_t, 4294967295, has ten digits, so the ten characters reserved are always
    // enough.
    out = std::to_chars(out, out + 10, id).ptr;
    put(",chunk=");
    base64_encode_to(bytes, count, out);
    // Stepping over base64_length(count) characters moves past the encoded text; 3072 bytes give
    // (3072+2)/3*4 = 4096.
    out += base64_length(count);
    put(more ? ",more=true" : ",more=false");
    put(kFrameEnd);
    return out;
}

std::string query_payload() {
    return "cmd=query";
}

std::string transmit_file_payload(uint32_t id, std::string_view format, std::string_view path) {
    std::string payload = with_id("transmit", id);
    payload.append(",format=").append(format);
    payload.append(",transfer=file,path=").append(path);
    return payload;
}

std::string transmit_inline_payload(uint32_t id, std::string_view format, uint64_t size) {
    std::string payload = with_id("transmit", id);
    payload.append(",format=").append(format);
    payload.append(",transfer=inline,size=").append(std::to_string(size));
    return payload;
}

std::string data_payload(uint32_t id, std::string_view chunk, bool more) {
    std::string payload = with_id("data", id);
    // The 24 spare characters cover ",chunk=" and ",more=false", which take 18 together.
    payload.reserve(payload.size() + chunk.size() + 24);
    payload.append(",chunk=").append(chunk);
    payload.append(more ? ",more=true" : ",more=false");
    return payload;
}

std::string place_payload(uint32_t id, const DisplayOptions& options) {
    std::string payload = with_id("place", id);
    // Sizes of 0 or less and a z of 0 are left out of the payload, while scale is always sent.
    if (options.cols > 0) payload.append(",cols=").append(std::to_string(options.cols));
    if (options.rows > 0) payload.append(",rows=").append(std::to_string(options.rows));
    if (options.z != 0) payload.append(",z=").append(std::to_string(options.z));
    payload.append(",scale=").append(options.scale);
    payload.append(",cursor_advance=true");
    return payload;
}

}  // namespace kelvane::vistrel
