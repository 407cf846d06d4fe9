#include "devhost/services/audio_streams.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "devhost/base/host_clock.h"
#include "devhost/base/plugin.h"
#include "devhost/services/service_context.h"

namespace kelvane::devhost {

void AudioStreams::set_options(const AudioStreamOptions& options) {
    std::lock_guard lock(mutex_);
    options_ = options;
}

AudioStreamOptions AudioStreams::options() const {
    std::lock_guard lock(mutex_);
    return options_;
}

uint32_t AudioStreams::create(Plugin* owner, int32_t kind) {
    std::lock_guard lock(mutex_);
    AudioStreamRecord& r = table_.add(owner);
    r.stream = std::make_shared<AudioStream>(r.id, kind, options_);
    r.stream->set_master_gain(media_volume_);
    return r.id;
}

void AudioStreams::set_media_volume(float volume) {
    std::vector<std::shared_ptr<AudioStream>> all;
    {
        std::lock_guard lock(mutex_);
        media_volume_ = volume;
        media_volume_calls_.push_back(volume);
        for (const AudioStreamRecord* r : table_.records()) all.push_back(r->stream);
    }
    // Outside the table's lock: a stream takes its own.
    for (const auto& s : all) s->set_master_gain(volume);
}

float AudioStreams::media_volume() const {
    std::lock_guard lock(mutex_);
    return media_volume_;
}

std::vector<float> AudioStreams::media_volume_calls() const {
    std::lock_guard lock(mutex_);
    return media_volume_calls_;
}

std::shared_ptr<AudioStream> AudioStreams::stream(uint32_t id) const {
    std::lock_guard lock(mutex_);
    const AudioStreamRecord* r = table_.find(id);
    return r ? r->stream : nullptr;
}

std::vector<std::shared_ptr<AudioStream>> AudioStreams::streams_of(const Plugin* owner) const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<AudioStream>> out;
    for (const AudioStreamRecord* r : table_.records()) {
        if (!owner || r->owner == owner) out.push_back(r->stream);
    }
    return out;
}

std::vector<std::string> AudioStreams::listing() const {
    std::vector<std::pair<std::shared_ptr<AudioStream>, std::string>> all;
    {
        std::lock_guard lock(mutex_);
        for (const AudioStreamRecord* r : table_.records()) {
            all.emplace_back(r->stream, r->owner ? r->owner->name() : std::string("?"));
        }
    }
    std::vector<std::string> lines;
    for (const auto& [s, owner] : all) {
        lines.push_back("stream " + std::to_string(s->id()) + " " + owner + " " + s->describe());
    }
    return lines;
}

void AudioStreams::record_metadata(AudioStreamMetadata metadata) {
    std::lock_guard lock(mutex_);
    metadata_calls_.push_back(std::move(metadata));
}

std::vector<AudioStreamMetadata> AudioStreams::metadata_calls() const {
    std::lock_guard lock(mutex_);
    return metadata_calls_;
}

std::optional<AudioStreamMetadata> AudioStreams::metadata(uint32_t id) const {
    std::lock_guard lock(mutex_);
    for (auto it = metadata_calls_.rbegin(); it != metadata_calls_.rend(); ++it) {
        if (it->stream == id) return *it;
    }
    return std::nullopt;
}

void AudioStreams::forget(Plugin& plugin) {
    std::vector<uint32_t> left;
    {
        std::lock_guard lock(mutex_);
        table_.remove_owned_by(&plugin, [&](AudioStreamRecord& r) { left.push_back(r.id); });
    }
    // Faults are recorded outside the lock: the fault log may print.
    for (uint32_t id : left) {
        if (context_)
            context_->fault(&plugin, "audio_stream_destroy", "audio stream " + std::to_string(id) + " never destroyed");
    }
}

size_t AudioStreams::count_owned_by(const Plugin* owner) const {
    std::lock_guard lock(mutex_);
    return table_.count_owned_by(owner);
}

void AudioStreams::frame(const HostClock& clock) {
    double now = clock.now();
    double step = now - played_until_s_;
    played_until_s_ = now;
    if (step <= 0) return;
    for (const auto& s : streams_of()) s->advance(step);
}

namespace {

void put_u32(std::string& out, uint32_t v) {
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
    put_u32(out, static_cast<uint32_t>(rate) * static_cast<uint32_t>(channels) * 2);
    put_u16(out, static_cast<uint16_t>(channels * 2));
    put_u16(out, 16);
    out += "data";
    put_u32(out, static_cast<uint32_t>(data_bytes));
    for (float v : samples) {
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
    ok = std::fclose(f) == 0 && ok;
    if (!ok && error) *error = "cannot write " + path;
    return ok;
}

}  // namespace kelvane::devhost
