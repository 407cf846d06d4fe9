#include "vistrel/image_sender.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/file_access.h"
#include "vistrel/absolute_path.h"
#include "vistrel/base64.h"
#include "vistrel/frame_text.h"
#include "vistrel/image_format.h"
#include "vistrel/picture_check.h"

namespace kelvane::vistrel {
namespace {

constexpr size_t kHeaderBytes = 16;
// 3072 bytes make exactly 4096 base64 characters, so every chunk but the last
// is whole base64 without padding.
constexpr size_t kChunkBytes = 3072;
// Chunks read, encoded and written at a time: 768 KiB in, about 1 MiB out,
// whatever the size of the image.
constexpr size_t kChunksPerWrite = 256;

}  // namespace

bool ImageSender::report(const char* what, const std::string& path, const std::string& reason) {
    std::fprintf(err_, "Error: failed to %s file: %s%s%s\n", what, printable_name(path).c_str(),
                 reason.empty() ? "" : ": ", reason.c_str());
    return false;
}

bool ImageSender::send_image_by_path(const std::string& path, const DisplayOptions& options) {
    platform::InputFile file(path);
    if (!file.is_open()) return report("open", path, file.open_failure());
    const std::string full_path = absolute_path(path).value_or(path);
    // The terminal opens the named file itself: a FIFO or a device could keep it
    // waiting or feed it without end, so only plain files are named.
    if (!file.is_regular() || !is_frame_safe_value(full_path)) {
        return send_image_inline(path, options);
    }
    uint8_t header[kHeaderBytes] = {};
    const int64_t got = file.read(header, kHeaderBytes);
    if (got < 0) return report("read", path, "a read failed");
    if (got == 0) return report("read", path, "it is empty");
    const std::string_view format = detect_image_format(header, static_cast<size_t>(got));
    if (format.empty()) return report("show", path, kNotAPicture);
    // The terminal would be left with a blank space, or half a picture, and no reason.
    if (const std::string problem = picture_problem(format, file); !problem.empty()) {
        return report("show", path, problem);
    }
    const uint32_t id = next_id();
    if (!frames_.write_graphics_command(transmit_file_payload(id, format, full_path)) ||
        !frames_.write_graphics_command(place_payload(id, options)))
        return report("send", path);
    return true;
}

// The file is never held whole: it is read, encoded and written a block at a
// time. The last chunk read is always held back until the next read shows
// whether more follows, so the final data frame says "more=false" even when
// the file ends early.
bool ImageSender::send_image_inline(const std::string& path, const DisplayOptions& options) {
    platform::InputFile file(path);
    if (!file.is_open()) return report("read", path, file.open_failure());
    // Only a plain file has a length to announce, and an empty one has nothing to send.
    if (!file.is_regular()) return report("read", path, "it is not a plain file");
    if (file.size() == 0) return report("read", path, "it is empty");
    const uint64_t size = file.size();
    const size_t capacity = kChunkBytes * kChunksPerWrite;
    const std::unique_ptr<uint8_t[]> bytes = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    size_t want = static_cast<size_t>(std::min<uint64_t>(capacity, size));
    int64_t got = file.read(bytes.get(), want);
    if (got <= 0) return report("read", path, got < 0 ? "a read failed" : "it shrank while it was read");
    const std::string_view format = detect_image_format(bytes.get(), static_cast<size_t>(got));
    if (format.empty()) return report("show", path, kNotAPicture);
    // Checked before the first frame: once data went out, the terminal holds half a picture.
    if (const std::string problem = picture_problem(format, file); !problem.empty()) {
        return report("show", path, problem);
    }
    const uint32_t id = next_id();
    if (!frames_.write_graphics_command(transmit_inline_payload(id, format, size))) return report("send", path);

    const size_t out_capacity = kChunksPerWrite * data_frame_capacity(kChunkBytes);
    const std::unique_ptr<char[]> out = std::make_unique_for_overwrite<char[]>(out_capacity);
    size_t have = static_cast<size_t>(got);
    uint64_t read_total = have;
    bool ended = static_cast<size_t>(got) < want;
    for (;;) {
        const bool last_round = ended || read_total == size;
        // Held back: the last chunk, until it is known whether it is the last.
        const size_t send = last_round ? have : have - kChunkBytes;
        char* end = out.get();
        for (size_t offset = 0; offset < send; offset += kChunkBytes) {
            const size_t count = std::min(kChunkBytes, send - offset);
            const bool more = !last_round || offset + count < send;
            end = write_data_frame(end, id, bytes.get() + offset, count, more);
        }
        if (!frames_.write_frames(std::string_view(out.get(), static_cast<size_t>(end - out.get()))))
            return report("send", path);
        if (last_round) break;
        std::memmove(bytes.get(), bytes.get() + send, have - send);
        have -= send;
        want = static_cast<size_t>(std::min<uint64_t>(capacity - have, size - read_total));
        got = file.read(bytes.get() + have, want);
        const size_t arrived = got > 0 ? static_cast<size_t>(got) : 0;
        ended = arrived < want;
        have += arrived;
        read_total += arrived;
    }
    // A file that shrank while it was sent: the data ended early and short of
    // the size announced; the image is not placed.
    if (read_total < size) return report("read", path, "it shrank while it was read");
    if (!frames_.write_graphics_command(place_payload(id, options))) return report("send", path);
    return true;
}

}  // namespace kelvane::vistrel
