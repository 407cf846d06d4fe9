#include "vistrel/graphics_frames.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace kelvane::vistrel {
namespace {

std::string with_id(std::string_view command, uint32_t id) {
    std::string payload = "cmd=";
    payload.append(command);
    payload.append(",id=");
    payload.append(std::to_string(id));
    return payload;
}

}  // namespace

void FrameWriter::write_graphics_command(std::string_view payload) {
    frame_.assign("\x1b]800;");
    frame_.append(payload);
    frame_.append("\x1b\\");
    // Straight to the descriptor in one write: through the stream a frame larger
    // than its buffer would go out in two.
    std::fflush(out_);
    const int fd = fileno(out_);
    for (size_t done = 0; done < frame_.size();) {
        const ssize_t put = ::write(fd, frame_.data() + done, frame_.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Someone set the output non-blocking: wait for room rather than leave
            // a frame cut off, which would swallow whatever the terminal gets next.
            pollfd entry{fd, POLLOUT, 0};
            if (poll(&entry, 1, -1) < 0 && errno != EINTR) return;
            continue;
        }
        if (put <= 0) return;
        done += static_cast<size_t>(put);
    }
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
    payload.reserve(payload.size() + chunk.size() + 24);
    payload.append(",chunk=").append(chunk);
    payload.append(more ? ",more=true" : ",more=false");
    return payload;
}

std::string place_payload(uint32_t id, const DisplayOptions& options) {
    std::string payload = with_id("place", id);
    if (options.cols > 0) payload.append(",cols=").append(std::to_string(options.cols));
    if (options.rows > 0) payload.append(",rows=").append(std::to_string(options.rows));
    if (options.z != 0) payload.append(",z=").append(std::to_string(options.z));
    payload.append(",scale=").append(options.scale);
    payload.append(",cursor_advance=true");
    return payload;
}

}  // namespace kelvane::vistrel
