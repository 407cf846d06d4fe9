#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "rivulo/player/media_player.h"
#include "tests/rivulo/support/audio_test_host.h"
#include "tests/rivulo/support/media_checks.h"

namespace kelvane::tests {

using plugin::rivulo::MediaPlayer;
using plugin::rivulo::PlayState;

// A presented frame as the host saw it.
struct Shown {
    double host_s;  // simulated host time of the update that presented it
    double clock_s;
    double pts_s;
    int number;
    int width;
    int height;
    Lower lower;
    double luma;
};

// Drives a player the way a host does, on simulated time: every host frame
// the audio device plays `dt` worth of its buffer (a stream in manual mode),
// then the player updates. Before each frame it gives the decode thread real
// time (up to 2 s) to get ahead, so slow machines and sanitizers change how
// long a test takes, not what it sees.
class PlayerDriver {
public:
    PlayerDriver(MediaPlayer& player, AudioTestHost* host) : player_(player), host_(host) {}

    void step(double dt) {
        wait_until_ready(dt);
        if (host_) {
            if (auto s = host_->stream()) s->advance(dt);
        }
        host_s_ += dt;
        uint64_t before = player_.presented_frames();
        player_.update(dt);
        if (player_.presented_frames() != before) {
            const auto& f = player_.current_frame();
            shown_.push_back({host_s_, player_.position(), f.pts_s, frame_number(f), f.width, f.height, lower_part(f),
                              mean_luma(f)});
            if (on_shown) on_shown(shown_.back());
        }
    }

    // Steps until the player stops or `max_s` of host time passed; true when it stopped.
    bool run(double max_s, double dt = 1.0 / 60.0) {
        while (host_s_ < max_s) {
            step(dt);
            if (player_.play_state() == PlayState::stopped) return true;
        }
        return false;
    }

    double host_s() const { return host_s_; }
    const std::vector<Shown>& shown() const { return shown_; }
    std::function<void(const Shown&)> on_shown;

private:
    void wait_until_ready(double dt) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline && player_.decoding()) {
            // A full frame queue holds the decoder back: waiting longer brings nothing.
            bool queue_full = player_.has_video() && player_.queued_frames() >= player_.queue_limits().max_frames;
            bool video_ready = !player_.has_video() || queue_full ||
                               player_.stats().decoded_until_s >= player_.position() + 2 * dt + 0.05;
            bool audio_ready = true;
            bool audio_full = false;
            if (host_ && player_.audio_enabled()) {
                auto s = host_->stream();
                // The player reads on past a full frame queue below 0.1 s of audio.
                audio_ready = s && s->buffered_frames() >= static_cast<size_t>(0.1 * s->rate());
                // A full device buffer holds the decoder back until the device plays on.
                audio_full = s && s->buffered_frames() + 4096 >= s->capacity_frames();
            }
            if (audio_full || (video_ready && (audio_ready || queue_full))) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    MediaPlayer& player_;
    AudioTestHost* host_;
    double host_s_ = 0.0;
    std::vector<Shown> shown_;
};

}  // namespace kelvane::tests
