// Host operations: audio playback streams (entries 75-86) and the media
// volume over all of them (173, 174). Only the write is accepted from any
// thread; a plug-in makes, starts and ends its streams on the host thread.
#include <cmath>

#include "devhost/ops/op_call.h"
#include "devhost/ops/operation_groups.h"
#include "devhost/services/audio_streams.h"

namespace kelvane::devhost {
namespace {

// Every stream operation reaches the AudioStreams service through this accessor on the call.
AudioStreams& streams_of(const OpCall& c) {
    return c.service<AudioStreams>();
}

// The caller's stream, or null with a fault ("unknown audio stream 4",
// "audio stream 4 was destroyed", "... belongs to another plug-in").
std::shared_ptr<AudioStream> owned_stream(const OpCall& c, uint32_t id) {
    // The lookup runs inside with_table, so the table is touched only through the service. The
    // returned shared_ptr keeps the stream alive after the lambda returns, even if its record is
    // removed meanwhile.
    return streams_of(c).with_table([&](HandleTable<AudioStreamRecord, uint32_t>& table) {
        AudioStreamRecord* r = c.owned(table, id, "audio stream");
        return r ? r->stream : nullptr;
    });
}

// Kind is passed to create without any check here. A refused call returns 0.
uint32_t audio_stream_create(KelvaneHost* h, int32_t kind) {
    OpCall c(h, "audio_stream_create");
    if (!c) return 0;
    return streams_of(c).create(&c.plugin(), kind);
}

void audio_stream_destroy(KelvaneHost* h, uint32_t stream) {
    OpCall c(h, "audio_stream_destroy");
    if (!c) return;
    // The ownership check and the removal run inside one with_table call, so both see the same
    // table. "destroyed twice" is the wording used for an id that is already gone.
    streams_of(c).with_table([&](HandleTable<AudioStreamRecord, uint32_t>& table) {
        if (c.owned(table, stream, "audio stream", "destroyed twice")) table.remove(stream);
        return 0;
    });
}

void audio_stream_start(KelvaneHost* h, uint32_t stream) {
    OpCall c(h, "audio_stream_start");
    if (!c) return;
    // Start, pause and stop each act on the shared pointer from owned_stream, so an unknown or
    // foreign id does nothing beyond the fault.
    if (auto s = owned_stream(c, stream)) s->start();
}

void audio_stream_pause(KelvaneHost* h, uint32_t stream) {
    OpCall c(h, "audio_stream_pause");
    if (!c) return;
    if (auto s = owned_stream(c, stream)) s->pause();
}

void audio_stream_stop(KelvaneHost* h, uint32_t stream) {
    OpCall c(h, "audio_stream_stop");
    if (!c) return;
    if (auto s = owned_stream(c, stream)) s->stop();
}

// This is the one stream operation allowed from any thread. The samples array is checked against
// count before the stream lookup, and the result is write's count, or 0 on any refusal.
int32_t audio_stream_write(KelvaneHost* h, uint32_t stream, const float* samples, int32_t count) {
    OpCall c(h, "audio_stream_write", Threading::any_thread);
    if (!c || !c.array(samples, count, "samples")) return 0;
    auto s = owned_stream(c, stream);
    return s ? s->write(samples, count) : 0;
}

void audio_stream_set_volume(KelvaneHost* h, uint32_t stream, float volume) {
    OpCall c(h, "audio_stream_set_volume");
    if (!c) return;
    // isfinite rejects NaN and infinities first, so 1.5, -0.1 and NaN all fault. The range test
    // comes before the stream lookup, so a bad volume faults even with a bad id.
    if (!std::isfinite(volume) || volume < 0.0f || volume > 1.0f) {
        c.fault("volume " + std::to_string(volume) + " outside 0..1");
        return;
    }
    if (auto s = owned_stream(c, stream)) s->set_volume(volume);
}

// A refused call returns 0.0, the same value as a stream at its very start.
double audio_stream_get_position(KelvaneHost* h, uint32_t stream) {
    OpCall c(h, "audio_stream_get_position");
    if (!c) return 0.0;
    auto s = owned_stream(c, stream);
    return s ? s->position_s() : 0.0;
}

// What the terminal would show as "now playing" for the stream. Texts are
// required (an empty one says "none"); times must be finite and not negative.
void audio_stream_set_metadata(KelvaneHost* h, uint32_t stream, const char* title, const char* artist,
                               const char* album, double duration_s, double position_s, int32_t playing,
                               int32_t can_pause, int32_t can_seek, int32_t can_next, int32_t can_previous) {
    OpCall c(h, "audio_stream_set_metadata");
    if (!c) return;
    // The ownership check runs first, so a bad id returns before any time is checked and nothing
    // is recorded.
    if (!owned_stream(c, stream)) return;
    // Both times go through one test. The first bad one faults and stops, e.g. a duration of -1
    // with a position of NaN reports only the -1.
    for (double t : {duration_s, position_s}) {
        if (!std::isfinite(t) || t < 0.0) {
            c.fault("time " + std::to_string(t) + " is not a finite number of seconds >= 0");
            return;
        }
    }
    // The record is keyed by stream id and built from the texts read through c.text. The flags are
    // stored as the plug-in passed them.
    AudioStreamMetadata m;
    m.stream = stream;
    m.title = c.text(title, "title");
    m.artist = c.text(artist, "artist");
    m.album = c.text(album, "album");
    m.duration_s = duration_s;
    m.position_s = position_s;
    m.playing = playing;
    m.can_pause = can_pause;
    m.can_seek = can_seek;
    m.can_next = can_next;
    m.can_previous = can_previous;
    // The metadata is only recorded in the service; no stream object is touched.
    streams_of(c).record_metadata(std::move(m));
}

void audio_stream_flush(KelvaneHost* h, uint32_t stream) {
    OpCall c(h, "audio_stream_flush");
    if (!c) return;
    if (auto s = owned_stream(c, stream)) s->flush();
}

// Both outputs are required. On success they receive the rate and channel count from the service's
// options, and the call returns 1.
int32_t get_audio_output_format(KelvaneHost* h, int32_t* sample_rate, int32_t* channels) {
    OpCall c(h, "get_audio_output_format");
    if (!c) return 0;
    if (!sample_rate || !channels) {
        c.fault("null output argument");
        return 0;
    }
    AudioStreamOptions o = streams_of(c).options();
    *sample_rate = o.rate;
    *channels = o.channels;
    return 1;
}

float get_media_volume(KelvaneHost* h) {
    OpCall c(h, "get_media_volume");
    // A refused call reports full volume, 1.0.
    if (!c) return 1.0f;
    return streams_of(c).media_volume();
}

void set_media_volume(KelvaneHost* h, float volume) {
    OpCall c(h, "set_media_volume");
    if (!c) return;
    // Same range as the per-stream volume: finite and within 0..1, inclusive.
    if (!std::isfinite(volume) || volume < 0.0f || volume > 1.0f) {
        c.fault("volume " + std::to_string(volume) + " outside 0..1");
        return;
    }
    streams_of(c).set_media_volume(volume);
}

}  // namespace

// Fills the host table's slots for media volume, the stream operations and the output format
// query.
void install_audio_stream_ops(KelvaneHostTable& t) {
    t.get_media_volume = get_media_volume;
    t.set_media_volume = set_media_volume;
    t.audio_stream_create = audio_stream_create;
    t.audio_stream_destroy = audio_stream_destroy;
    t.audio_stream_start = audio_stream_start;
    t.audio_stream_pause = audio_stream_pause;
    t.audio_stream_stop = audio_stream_stop;
    t.audio_stream_write = audio_stream_write;
    t.audio_stream_set_volume = audio_stream_set_volume;
    t.audio_stream_get_position = audio_stream_get_position;
    t.audio_stream_set_metadata = audio_stream_set_metadata;
    t.audio_stream_flush = audio_stream_flush;
    t.get_audio_output_format = get_audio_output_format;
}

}  // namespace kelvane::devhost
