/*
 * Simulates audio capture for the plug-ins under test and records every call they make. frame
 * turns host time into samples of the configured tone. It appends them to each started stream's
 * one-second window and counts them as fresh. read hands the newest part of that window to the
 * plug-in, unless a test has queued its own answer or forced a reported count. forget removes any
 * capture a plug-in left open and reports it.
 */
#include "devhost/services/audio_capture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "devhost/base/host_clock.h"
#include "devhost/base/plugin.h"
#include "devhost/services/service_context.h"

namespace kelvane::devhost {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The newest `n` samples of `from` into `to`, oldest first.
template <class Samples>
void copy_newest(const Samples& from, size_t n, float* to) {
    // n must not exceed from.size(); every caller passes a count already clipped to that size.
    std::copy(from.end() - static_cast<std::ptrdiff_t>(n), from.end(), to);
}

}  // namespace

std::string describe(const CaptureCall& call) {
    if (call.op == "open") return "open -> " + std::to_string(call.result);
    std::string line = call.op + " " + std::to_string(call.id);
    if (call.op != "read") return line;
    line += " " + std::to_string(call.capacity) + " -> " + std::to_string(call.result);
    if (call.written != call.result) line += " (wrote " + std::to_string(call.written) + ")";
    return line;
}

void AudioCapture::set_source(const CaptureSource& source) {
    // A new tone starts at phase 0; the same tone again runs on undisturbed.
    if (source.kind != source_.kind || source.frequency != source_.frequency) phase_ = 0.0;
    source_ = source;
}

std::vector<std::string> AudioCapture::call_lines() const {
    std::vector<std::string> out;
    out.reserve(calls_.size());
    for (const CaptureCall& c : calls_) out.push_back(describe(c));
    return out;
}

uint32_t AudioCapture::open(Plugin& owner) {
    const uint32_t id = refuse_ ? 0 : streams_.add(&owner).id;
    calls_.push_back(CaptureCall{"open", 0, 0, id, 0});
    return id;
}

void AudioCapture::start(CaptureStream& s) {
    // What was kept before a stop is not what the capture hears now.
    if (!s.started) {
        s.recent.clear();
        s.fresh = 0;
    }
    s.started = true;
    calls_.push_back(CaptureCall{"start", s.id, 0, 0, 0});
}

void AudioCapture::stop(CaptureStream& s) {
    s.started = false;
    calls_.push_back(CaptureCall{"stop", s.id, 0, 0, 0});
}

void AudioCapture::close(uint32_t id) {
    streams_.remove(id);
    calls_.push_back(CaptureCall{"close", id, 0, 0, 0});
}

int64_t AudioCapture::read(CaptureStream& s, float* buffer, uint64_t capacity) {
    // The fresh count only decides whether anything is handed over. A read that has news gets the
    // newest window that fits, not just the new part. For example, with 10 samples kept and a
    // capacity of 4, the read writes the newest 4. The next read, with no frame in between, writes
    // 0.
    const bool news = s.fresh > 0;
    s.fresh = 0;
    const auto room = static_cast<size_t>(std::min<uint64_t>(capacity, kKept));
    size_t written = 0;
    if (queued_.empty()) {
        if (news) written = std::min(room, s.recent.size());
        copy_newest(s.recent, written, buffer);
    } else {
        CaptureRead answer = std::move(queued_.front());
        queued_.erase(queued_.begin());
        if (answer.kind == CaptureRead::Kind::short_read) {
            // A short read is clipped by the room, by the kept samples and by the test's count: a
            // count of 2 with a capacity of 4 writes the newest 2. An answer of kind nothing
            // writes 0.
            written = std::min({room, s.recent.size(), answer.count});
            copy_newest(s.recent, written, buffer);
        } else if (answer.kind == CaptureRead::Kind::samples) {
            written = std::min(room, answer.samples.size());
            copy_newest(answer.samples, written, buffer);
        }
    }
    // A forced count replaces the written count in both the return value and the log. written
    // still records what reached the buffer.
    const int64_t reported = reported_.value_or(static_cast<int64_t>(written));
    calls_.push_back(CaptureCall{"read", s.id, capacity, reported, static_cast<int64_t>(written)});
    return reported;
}

void AudioCapture::frame(const HostClock& clock) {
    const auto until = static_cast<int64_t>(std::floor(clock.now() * kCaptureRate));
    const int64_t made = until - delivered_until_;
    // The mark moves on even when nothing is made, so time spent silent is never delivered later.
    delivered_until_ = until;
    if (made <= 0 || source_.kind == CaptureSource::Kind::silence) return;

    const double step = kTwoPi * source_.frequency / kCaptureRate;
    // Nothing keeps more than a second: the samples before that only move the phase on.
    const auto kept = static_cast<size_t>(std::min<int64_t>(made, static_cast<int64_t>(kKept)));
    // Samples beyond the one second kept are skipped by advancing the phase over them, so the tone
    // stays continuous. If made is one and a half seconds' worth, half a second of phase is
    // skipped and one second is generated.
    phase_ = std::fmod(phase_ + step * static_cast<double>(made - static_cast<int64_t>(kept)), kTwoPi);
    block_.resize(kept);
    for (float& sample : block_) {
        sample = source_.amplitude * static_cast<float>(std::sin(phase_));
        phase_ += step;
        if (phase_ >= kTwoPi) phase_ -= kTwoPi;
    }
    for (CaptureStream* s : streams_.records()) {
        if (!s->started) continue;
        s->recent.insert(s->recent.end(), block_.begin(), block_.end());
        if (s->recent.size() > kKept) {
            s->recent.erase(s->recent.begin(),
                            s->recent.begin() + static_cast<std::ptrdiff_t>(s->recent.size() - kKept));
        }
        // fresh is capped at kKept, because no more than that many samples can be kept to hand
        // over.
        s->fresh = std::min(s->fresh + kept, kKept);
    }
}

void AudioCapture::forget(Plugin& plugin) {
    std::vector<uint32_t> left;
    // Each capture the plug-in still owns is removed here and then reported as never closed.
    // Without a context, the captures are removed with no report.
    streams_.remove_owned_by(&plugin, [&](CaptureStream& s) { left.push_back(s.id); });
    for (uint32_t id : left) {
        if (context_)
            context_->fault(&plugin, "audio_capture_close", "capture " + std::to_string(id) + " never closed");
    }
}

std::vector<std::string> AudioCapture::dump() const {
    std::vector<std::string> out;
    out.push_back("source " + describe(source_) + (refuse_ ? ", opening refused" : ""));
    for (const CaptureStream* s : streams_.records()) {
        out.push_back("capture " + std::to_string(s->id) + (s->started ? " started, " : " stopped, ") +
                      std::to_string(s->recent.size()) + " samples kept, " + std::to_string(s->fresh) + " new, " +
                      s->owner->name());
    }
    return out;
}

}  // namespace kelvane::devhost
