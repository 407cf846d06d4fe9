// Host operations: audio capture (entries 87 to 91).
#include "devhost/ops/op_call.h"
#include "devhost/ops/operation_groups.h"
#include "devhost/services/audio_capture.h"

namespace kelvane::devhost {
namespace {

// Every capture operation reaches the AudioCapture service through this accessor on the call.
AudioCapture& capture_of(const OpCall& c) {
    return c.service<AudioCapture>();
}

// Returns the capture stream for the id, or null when OpCall::owned refuses it. "capture" and "was
// closed" are the words it uses in its fault text.
CaptureStream* stream(const OpCall& c, uint32_t id) {
    return c.owned(capture_of(c).streams(), id, "capture", "was closed");
}

// Returns 0 when the call itself is refused. Otherwise it returns the id that open hands out for
// the calling plug-in.
uint32_t audio_capture_open(KelvaneHost* h) {
    OpCall c(h, "audio_capture_open");
    if (!c) return 0;
    return capture_of(c).open(c.plugin());
}

void audio_capture_close(KelvaneHost* h, uint32_t capture) {
    OpCall c(h, "audio_capture_close");
    if (!c) return;
    // Close goes through the same ownership check as start, stop and read, so an id that owned
    // refuses never reaches close.
    if (stream(c, capture)) capture_of(c).close(capture);
}

void audio_capture_start(KelvaneHost* h, uint32_t capture) {
    OpCall c(h, "audio_capture_start");
    if (!c) return;
    if (CaptureStream* s = stream(c, capture)) capture_of(c).start(*s);
}

void audio_capture_stop(KelvaneHost* h, uint32_t capture) {
    OpCall c(h, "audio_capture_stop");
    if (!c) return;
    if (CaptureStream* s = stream(c, capture)) capture_of(c).stop(*s);
}

// Every refusal returns 0. A null buffer is accepted only together with capacity 0: (null, 0)
// reaches read, while (null, 480) faults and returns 0.
int64_t audio_capture_read(KelvaneHost* h, uint32_t capture, float* buffer, uint64_t capacity) {
    OpCall c(h, "audio_capture_read");
    if (!c) return 0;
    CaptureStream* s = stream(c, capture);
    if (!s) return 0;
    if (!buffer && capacity > 0) {
        c.fault("null buffer with capacity " + std::to_string(capacity));
        return 0;
    }
    return capture_of(c).read(*s, buffer, capacity);
}

}  // namespace

void install_audio_capture_ops(KelvaneHostTable& t) {
    t.audio_capture_open = audio_capture_open;
    t.audio_capture_close = audio_capture_close;
    t.audio_capture_start = audio_capture_start;
    t.audio_capture_stop = audio_capture_stop;
    t.audio_capture_read = audio_capture_read;
}

}  // namespace kelvane::devhost
