#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "devhost/base/capture_source.h"
#include "devhost/services/handle_table.h"
#include "devhost/services/service.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

class ServiceContext;
class Plugin;

// The answer of one read, chosen by a test instead of the source.
struct CaptureRead {
    enum class Kind : uint8_t { nothing, short_read, samples };
    Kind kind = Kind::nothing;
    size_t count = 0;            // short_read: at most this many of the newest samples
    std::vector<float> samples;  // samples: exactly these (the newest that fit)

    static CaptureRead none() { return CaptureRead{}; }
    static CaptureRead short_of(size_t count) { return CaptureRead{Kind::short_read, count, {}}; }
    static CaptureRead given(std::vector<float> samples) { return CaptureRead{Kind::samples, 0, std::move(samples)}; }
};

// One operation a plug-in called, in call order. `result` is the id for open
// and the reported count for read; `written` what a read really wrote.
struct CaptureCall {
    std::string op;  // "open", "start", "stop", "close", "read"
    uint32_t id = 0;
    uint64_t capacity = 0;
    int64_t result = 0;
    int64_t written = 0;
};
// "open -> 1", "start 1", "read 1 4096 -> 800", "read 1 4096 -> 16384 (wrote 4096)".
std::string describe(const CaptureCall& call);

struct CaptureStream {
    uint32_t id = 0;
    Plugin* owner = nullptr;
    bool started = false;
    std::deque<float> recent;  // the last second delivered, oldest first
    size_t fresh = 0;          // of those, delivered since the previous read
};

// The host's audio capture (entries 87 to 91): open gives an id (0 when the
// test refuses), start and stop switch delivery, close ends the id (without a
// stop first, as a failed start-up does). A read hands over the newest samples
// the capture kept, as many as fit, once anything new was delivered since the
// previous read, and nothing otherwise: a listener then always gets a whole
// window of the newest sound, and silence reads as no data.
class AudioCapture : public Service {
public:
    static constexpr int kCaptureRate = kCaptureSampleRate;
    // What a capture keeps: one second; older samples are dropped.
    static constexpr size_t kKept = kCaptureRate;

    void set_source(const CaptureSource& source);
    const CaptureSource& source() const { return source_; }
    void refuse_open(bool refuse) { refuse_ = refuse; }
    // Answers for the next reads, one each, in order.
    void queue_read(CaptureRead read) { queued_.push_back(std::move(read)); }
    // A faulty host: every read reports `count` whatever it wrote; nothing to stop.
    void report_count(std::optional<int64_t> count) { reported_ = count; }

    const std::vector<CaptureCall>& calls() const { return calls_; }
    std::vector<std::string> call_lines() const;  // describe() of each
    void clear_calls() { calls_.clear(); }

    HandleTable<CaptureStream, uint32_t>& streams() { return streams_; }
    const CaptureStream* stream(uint32_t id) const { return streams_.find(id); }

    // ---- for the operations ----
    uint32_t open(Plugin& owner);
    void start(CaptureStream& s);
    void stop(CaptureStream& s);
    void close(uint32_t id);
    int64_t read(CaptureStream& s, float* buffer, uint64_t capacity);

    // ---- Service ----
    const char* name() const override { return "audio capture"; }
    void start(ServiceContext& context) override { context_ = &context; }
    void forget(Plugin& plugin) override;
    size_t count_owned_by(const Plugin* owner) const override { return streams_.count_owned_by(owner); }
    void frame(const HostClock& clock) override;
    std::vector<std::string> dump() const override;

private:
    ServiceContext* context_ = nullptr;
    CaptureSource source_;
    double phase_ = 0.0;           // radians, of the next sample
    int64_t delivered_until_ = 0;  // samples of host time already made
    bool refuse_ = false;
    std::vector<CaptureRead> queued_;  // next answer first
    std::optional<int64_t> reported_;
    std::vector<CaptureCall> calls_;
    std::vector<float> block_;  // the current frame's new samples
    HandleTable<CaptureStream, uint32_t> streams_;
};

}  // namespace kelvane::devhost
