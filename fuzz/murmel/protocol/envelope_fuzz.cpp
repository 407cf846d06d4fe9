// Envelope opening. The input is used twice: as a received envelope payload on
// an established channel, which must never open (nobody without the key can
// forge one), and as an application frame that is sealed, altered at one
// input-chosen byte and opened again, which must open only when unaltered.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "murmel/protocol/channel.h"
#include "murmel/protocol/frame.h"

using namespace kelvane::plugin::murmel;

namespace {

std::array<uint8_t, 64> keys(bool first_side) {
    std::array<uint8_t, 64> k{};
    for (size_t i = 0; i < 32; ++i) {
        k[first_side ? i : i + 32] = static_cast<uint8_t>(i);
        k[first_side ? i + 32 : i] = static_cast<uint8_t>(0xF0 - i);
    }
    return k;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ChannelState a;
    ChannelState b;
    a.init(keys(true));
    b.init(keys(false));

    OpenedAppFrame out;
    if (open_envelope(b, std::span(data, size), out)) std::abort();
    if (b.recv_counter != 0) std::abort();

    if (size < 3) return 0;
    const size_t flip_at = (static_cast<size_t>(data[0]) << 8) | data[1];
    const uint8_t flip = data[2];
    std::span<const uint8_t> body(data + 3, size - 3);
    const uint8_t type = body.empty() ? FrameType::chat : body[0];
    const Bytes app = encode_frame_with_stream(type, 0x0102, body);
    Bytes env = seal_app_frame(a, app);
    if (env.size() != app.size() + 28) std::abort();
    const bool altered = flip != 0 && kFrameHeaderSize + flip_at < env.size();
    if (altered) env[kFrameHeaderSize + flip_at] ^= flip;
    const bool opened = open_envelope(b, std::span(env).subspan(kFrameHeaderSize), out);
    const bool expected = !altered && is_app_frame_type(type);
    if (opened != expected) std::abort();
    if (opened && (out.type != type || out.stream_id != 0x0102 || out.payload.size() != body.size())) std::abort();
    return 0;
}
