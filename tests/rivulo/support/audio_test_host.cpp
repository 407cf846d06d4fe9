/*
 * Implements the host table entries as free functions that recover the AudioTestHost from the
 * KelvaneHost pointer and forward to its devhost::AudioStreams. Every entry except write records
 * its name through note_call. note_call keeps only calls made off the thread that built the host.
 * create, and a destroy that finds its stream, also bump the counters that tests read. The
 * constructor fills the whole table, so tests can null entries afterwards through table().
 */
#include "tests/rivulo/support/audio_test_host.h"

namespace kelvane::tests {
namespace {

// The KelvaneHost pointer is the address of object_, whose self field points back to the owning
// AudioTestHost.
AudioTestHost& self_of(KelvaneHost* host) {
    return *reinterpret_cast<AudioTestHost::Object*>(host)->self;
}

std::shared_ptr<devhost::AudioStream> stream_of(KelvaneHost* host, uint32_t id, const char* op) {
    AudioTestHost& self = self_of(host);
    self.note_call(op);
    // An unknown id gives null, so the control entries below do nothing for it and position
    // reports 0.0.
    return self.streams().find(id);
}

uint32_t create(KelvaneHost* host, int32_t kind) {
    AudioTestHost& self = self_of(host);
    self.note_call("audio_stream_create");
    self.count_create();
    return self.streams().create(kind, "test");
}

void destroy(KelvaneHost* host, uint32_t stream) {
    AudioTestHost& self = self_of(host);
    self.note_call("audio_stream_destroy");
    // Only ids that the streams knew are counted as destroyed.
    if (self.streams().destroy(stream)) self.count_destroy();
}

void start(KelvaneHost* host, uint32_t stream) {
    if (auto s = stream_of(host, stream, "audio_stream_start")) s->start();
}
void pause(KelvaneHost* host, uint32_t stream) {
    if (auto s = stream_of(host, stream, "audio_stream_pause")) s->pause();
}
void stop(KelvaneHost* host, uint32_t stream) {
    if (auto s = stream_of(host, stream, "audio_stream_stop")) s->stop();
}
void flush(KelvaneHost* host, uint32_t stream) {
    if (auto s = stream_of(host, stream, "audio_stream_flush")) s->flush();
}
void set_volume(KelvaneHost* host, uint32_t stream, float volume) {
    if (auto s = stream_of(host, stream, "audio_stream_set_volume")) s->set_volume(volume);
}
double position(KelvaneHost* host, uint32_t stream) {
    auto s = stream_of(host, stream, "audio_stream_get_position");
    return s ? s->position_s() : 0.0;
}
// write is not recorded. While refusing, it reports 0 samples written, and an unknown stream gives
// -1.
int32_t write(KelvaneHost* host, uint32_t stream, const float* samples, int32_t count) {
    AudioTestHost& self = self_of(host);
    if (self.refusing()) return 0;
    auto s = self.streams().find(stream);
    return s ? s->write(samples, count) : -1;
}
// Always succeeds, reporting the public output_rate and output_channels that tests may change.
int32_t output_format(KelvaneHost* host, int32_t* rate, int32_t* channels) {
    AudioTestHost& self = self_of(host);
    self.note_call("get_audio_output_format");
    *rate = self.output_rate;
    *channels = self.output_channels;
    return 1;
}

}  // namespace

AudioTestHost::AudioTestHost(devhost::AudioStreamOptions options) : streams_(options) {
    output_rate = options.rate;
    output_channels = options.channels;
    table_.audio_stream_create = create;
    table_.audio_stream_destroy = destroy;
    table_.audio_stream_start = start;
    table_.audio_stream_pause = pause;
    table_.audio_stream_stop = stop;
    table_.audio_stream_write = write;
    table_.audio_stream_set_volume = set_volume;
    table_.audio_stream_get_position = position;
    table_.audio_stream_flush = flush;
    table_.get_audio_output_format = output_format;
}

std::shared_ptr<devhost::AudioStream> AudioTestHost::stream() const {
    auto all = streams_.of();
    // The last stream that of() lists, or null when there are none.
    return all.empty() ? nullptr : all.back();
}

void AudioTestHost::note_call(const char* op) {
    // Calls on the constructing thread return before taking the lock, so only off-thread names are
    // stored under mutex_.
    if (std::this_thread::get_id() == owner_) return;
    std::lock_guard lock(mutex_);
    off_thread_.emplace_back(op);
}

std::vector<std::string> AudioTestHost::off_thread_calls() const {
    std::lock_guard lock(mutex_);
    return off_thread_;
}

}  // namespace kelvane::tests
