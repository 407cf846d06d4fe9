#include "vistrel/image_sender.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "vistrel/absolute_path.h"
#include "vistrel/base64.h"
#include "vistrel/file_bytes.h"
#include "vistrel/frame_text.h"
#include "vistrel/image_format.h"

namespace kelvane::vistrel {
namespace {

constexpr size_t kHeaderBytes = 16;
// 3072 bytes make exactly 4096 base64 characters, so every chunk but the last
// is whole base64 without padding.
constexpr size_t kChunkBytes = 3072;

}  // namespace

void ImageSender::report(const char* what, const std::string& path) {
    std::fprintf(err_, "Error: failed to %s file: %s\n", what, printable_name(path).c_str());
}

void ImageSender::send_image_by_path(const std::string& path, const DisplayOptions& options) {
    std::vector<uint8_t> header;
    bool regular = false;
    if (!read_file_header(path, kHeaderBytes, header, regular)) {
        report("open", path);
        return;
    }
    const std::string_view format = detect_image_format(header.data(), header.size());
    const std::string full_path = absolute_path(path).value_or(path);
    // The terminal opens the named file itself: a FIFO or a device could keep it
    // waiting or feed it without end, so only plain files are named.
    if (!regular || !is_frame_safe_value(full_path)) {
        send_image_inline(path, options);
        return;
    }
    const uint32_t id = next_id();
    frames_.write_graphics_command(transmit_file_payload(id, format, full_path));
    frames_.write_graphics_command(place_payload(id, options));
}

void ImageSender::send_image_inline(const std::string& path, const DisplayOptions& options) {
    FileContent content;
    if (!read_file_bytes(path, content)) {
        report("read", path);
        return;
    }
    const std::string_view format = detect_image_format(content.data(), content.size);
    const uint32_t id = next_id();
    frames_.write_graphics_command(transmit_inline_payload(id, format, content.size));
    // Encoding one chunk at a time gives the same slices as encoding the whole
    // file first, without holding a second, larger copy of it.
    char chunk[base64_length(kChunkBytes)];
    for (size_t offset = 0; offset < content.size; offset += kChunkBytes) {
        const size_t count = std::min(kChunkBytes, content.size - offset);
        base64_encode_to(content.data() + offset, count, chunk);
        const bool more = offset + count < content.size;
        frames_.write_graphics_command(data_payload(id, std::string_view(chunk, base64_length(count)), more));
    }
    frames_.write_graphics_command(place_payload(id, options));
}

}  // namespace kelvane::vistrel
