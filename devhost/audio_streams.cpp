/*
 * Keeps the host's audio streams in a map from id to stream and owner, guarded by one mutex, and
 * writes consumed samples out as a WAV file. Streams are held by shared pointer, so a stream that
 * find or of returned stays usable after destroy removes it. Methods that query streams (list,
 * advance_all) copy the pointers out first and call the streams after the registry lock is
 * released.
 */
#include "devhost/audio_streams.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kelvane::devhost {

void AudioStreams::set_options(const AudioStreamOptions& options) {
    std::lock_guard lock(mutex_);
    options_ = options;
}

uint32_t AudioStreams::create(int32_t kind, std::string owner) {
    std::lock_guard lock(mutex_);
    // Each stream gets a fresh id from the counter; ids are not reused after destroy.
    uint32_t id = next_id_++;
    streams_[id] = Entry{std::make_shared<AudioStream>(id, kind, options_), std::move(owner)};
    return id;
}

std::shared_ptr<AudioStream> AudioStreams::find(uint32_t id) const {
    std::lock_guard lock(mutex_);
    auto it = streams_.find(id);
    return it == streams_.end() ? nullptr : it->second.stream;
}

std::optional<std::string> AudioStreams::owner(uint32_t id) const {
    std::lock_guard lock(mutex_);
    auto it = streams_.find(id);
    if (it == streams_.end()) return std::nullopt;
    return it->second.owner;
}

bool AudioStreams::destroy(uint32_t id) {
    std::lock_guard lock(mutex_);
    return streams_.erase(id) > 0;
}

bool AudioStreams::was_destroyed(uint32_t id) const {
    std::lock_guard lock(mutex_);
    // True only for an id that was once handed out (below next_id_) and is no longer in the map; 0
    // never counts.
    return id != 0 && id < next_id_ && streams_.count(id) == 0;
}

std::vector<std::shared_ptr<AudioStream>> AudioStreams::of(const std::string& owner) const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<AudioStream>> out;
    for (const auto& [id, e] : streams_) {
        // An empty owner matches every stream.
        if (owner.empty() || e.owner == owner) out.push_back(e.stream);
    }
    return out;
}

std::vector<AudioStreamInfo> AudioStreams::list() const {
    std::vector<std::pair<std::shared_ptr<AudioStream>, std::string>> all;
    {
        std::lock_guard lock(mutex_);
        // Only pointers are copied under the lock; each stream takes its own lock when queried
        // below, so the two locks are never held together.
        for (const auto& [id, e] : streams_) all.emplace_back(e.stream, e.owner);
    }
    std::vector<AudioStreamInfo> out;
    for (const auto& [s, owner] : all) {
        AudioStreamInfo info;
        info.id = s->id();
        info.owner = owner;
        info.kind = s->kind();
        info.state = s->state();
        info.position_s = s->position_s();
        // Frames over the rate, e.g. 24000 buffered at 48000 gives 0.5 s.
        info.buffered_s = static_cast<double>(s->buffered_frames()) / s->rate();
        info.volume = s->volume();
        info.underrun_frames = s->underrun_frames();
        out.push_back(std::move(info));
    }
    return out;
}

void AudioStreams::destroy_all_of(const std::string& owner) {
    std::lock_guard lock(mutex_);
    std::erase_if(streams_, [&](const auto& item) { return item.second.owner == owner; });
}

void AudioStreams::advance_all(double seconds) {
    // of() hands back copies, so advancing runs without the registry lock held.
    for (const auto& s : of()) s->advance(seconds);
}

namespace {

void put_u32(std::string& out, uint32_t v) {
    // Little-endian: 0x12345678 goes out as 78 56 34 12.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put_u16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

}  // namespace

bool write_wav(const std::string& path, const std::vector<float>& samples, int32_t rate, int32_t channels,
               std::string* error) {
    if (rate <= 0 || channels <= 0 || channels > 0xffff) {
        if (error) *error = "invalid format";
        return false;
    }
    const uint64_t data_bytes = uint64_t{samples.size()} * 2;
    // The RIFF size field holds 36 plus the data size and must fit in 32 bits.
    if (data_bytes > 0xffffffffULL - 36) {
        if (error) *error = "too long for a WAV file";
        return false;
    }
    std::string out;
    out.reserve(44 + samples.size() * 2);
    out += "RIFF";
    put_u32(out, static_cast<uint32_t>(36 + data_bytes));
    out += "WAVEfmt ";
    put_u32(out, 16);
    put_u16(out, 1);  // PCM
    put_u16(out, static_cast<uint16_t>(channels));
    put_u32(out, static_cast<uint32_t>(rate));
    // Byte rate: 48000 Hz stereo gives 48000 * 2 * 2 = 192000.
    put_u32(out, static_cast<uint32_t>(rate) * static_cast<uint32_t>(channels) * 2);
    put_u16(out, static_cast<uint16_t>(channels * 2));
    put_u16(out, 16);
    out += "data";
    put_u32(out, static_cast<uint32_t>(data_bytes));
    for (float v : samples) {
        // Non-finite samples become silence and the rest are clamped, so 1.0 maps to 32767 and
        // -1.0 to -32767.
        float c = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        auto s = static_cast<int16_t>(std::lrint(c * 32767.0f));
        put_u16(out, static_cast<uint16_t>(s));
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose runs even after a short write; success needs both.
    ok = std::fclose(f) == 0 && ok;
    if (!ok && error) *error = "cannot write " + path;
    return ok;
}

}  // namespace kelvane::devhost
