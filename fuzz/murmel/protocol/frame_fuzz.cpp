// Frame extraction and header and chunk decoding on arbitrary receive buffers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "murmel/protocol/frame.h"

using namespace kelvane::plugin::murmel;

// Walks the buffer one frame at a time. Each whole frame must have sane sizes and a header that
// re-encodes to the bytes it came from, and a blob chunk payload must decode. The frame is then
// cut off the front, so the next extraction starts at the following frame.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> rest(data, size);
    FrameView view;
    for (;;) {
        const FrameExtract result = extract_frame(rest, view);
        // Any result but a whole frame ends the walk, so a short or refused tail is left unread.
        if (result != FrameExtract::frame) break;
        if (view.frame_size < kFrameHeaderSize || view.frame_size > rest.size() ||
            view.header.payload_length > kMaxFramePayload || view.payload.size() != view.header.payload_length) {
            std::abort();
        }
        // Re-encoding what was read gives back the same bytes, reserved byte aside.
        uint8_t again[kFrameHeaderSize];
        view.header.encode(again);
        for (size_t i = 0; i < kFrameHeaderSize; ++i) {
            // The comparison is against rest, which still begins at this frame's header; only
            // index 5 is exempt.
            if (i != 5 && again[i] != rest[i]) std::abort();
        }
        if (view.header.type == FrameType::blob_chunk) {
            uint64_t blob_id = 0;
            uint64_t offset = 0;
            std::span<const uint8_t> chunk;
            const bool ok = decode_blob_chunk(view.payload, blob_id, offset, chunk);
            // A chunk decodes exactly when the payload holds its header, so a payload of exactly
            // kBlobChunkHeaderSize bytes gives an empty chunk and one byte fewer gives false.
            if (ok != (view.payload.size() >= kBlobChunkHeaderSize)) std::abort();
            if (ok && chunk.size() + kBlobChunkHeaderSize != view.payload.size()) std::abort();
        }
        // frame_size was checked above to be at least kFrameHeaderSize and at most rest.size(), so
        // this subspan stays in range and rest shrinks on every pass, which ends the loop.
        rest = rest.subspan(view.frame_size);
    }
    return 0;
}
