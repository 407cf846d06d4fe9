#pragma once
// A media player inside the development host: the player gets the host
// object of an in-process plug-in, the host's audio streams play as the host
// clock moves, and every fault the host catches (a call off the host thread,
// a stream never destroyed...) fails the test.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devhost/host_fixture.h"
#include "devhost/services/audio_streams.h"
#include "rivulo/player/media_player.h"
#include "tests/rivulo/support/media_checks.h"
#include "tests/rivulo/support/player_open.h"
#include "tests/support/wait_until.h"

namespace kelvane::tests {

using plugin::rivulo::MediaOpenRequest;
using plugin::rivulo::MediaPlayer;
using plugin::rivulo::PlayState;
using plugin::rivulo::StreamEnd;

inline std::string media_path(const std::string& name) {
    return std::string(RIVULO_TEST_MEDIA_DIR) + "/" + name;
}

inline MediaOpenRequest local_media(const std::string& name) {
    MediaOpenRequest r;
    r.url = media_path(name);
    return r;
}

// A presented frame as the host saw it.
struct Shown {
    double host_s;  // host clock at the update that presented it
    double clock_s;
    double pts_s;
    int number;
    int width;
    int height;
    Lower lower;
    double luma;
};

// Ends the process when a call has not returned within its time: a hang
// fails loudly instead of stalling the whole suite.
class Watchdog {
public:
    Watchdog(std::chrono::seconds limit, std::string what) : what_(std::move(what)) {
        thread_ = std::thread([this, limit] {
            std::unique_lock lock(mutex_);
            if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
                std::fprintf(stderr, "watchdog: %s did not return\n", what_.c_str());
                std::abort();
            }
        });
    }
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

class PlayerTest : public devhost::testing::DevhostTest {
protected:
    // The host object of an in-process "rivulo" (made on first use), its
    // table adjusted as given at that first call.
    KelvaneHost* player_host(devhost::TableAdjust adjust = {}) {
        if (!host_object_) {
            options.gl = false;
            devhost::PluginOptions o;
            o.name = "rivulo";
            o.adjust_table = std::move(adjust);
            std::string error;
            devhost::Plugin* p = host().roster().add(&kInProcess, o, &error);
            if (!p) {
                ADD_FAILURE() << error;
                std::abort();
            }
            host_object_ = p->host_object();
        }
        return host_object_;
    }
    devhost::AudioStreams& streams() { return host().service<devhost::AudioStreams>(); }
    // The newest stream the player made; null when it made none.
    std::shared_ptr<devhost::AudioStream> stream() {
        auto all = streams().streams_of();
        return all.empty() ? nullptr : all.back();
    }
    std::vector<float> heard() {
        auto s = stream();
        return s ? s->consumed() : std::vector<float>{};
    }

    // The open begun and its outcome taken in, as the host thread would at a later frame.
    bool open(const MediaOpenRequest& request) { return plugin::rivulo::testing::open_and_wait(*player, request); }
    void open_and_play(const MediaOpenRequest& request) {
        player->set_host(player_host());
        ASSERT_TRUE(open(request)) << request.url;
        player->play();
    }

    // One host frame: the clock moves (the streams play `dt`), then the
    // player updates, as a plug-in's on_frame would. Before the frame the
    // decode thread gets the real time it needs to get ahead, so slow machines
    // and sanitizers change how long a test takes, not what it sees.
    void step(double dt) {
        wait_until_ready(dt);
        host().frames().run(dt);
        uint64_t before = player->presented_frames();
        player->update(dt);
        if (player->presented_frames() != before) {
            const auto& f = player->current_frame();
            shown.push_back({host().frames().clock().now(), player->position(), f.pts_s, frame_number(f), f.width,
                             f.height, lower_part(f), mean_luma(f)});
        }
    }
    // Steps until the player stops or the host clock reaches `max_s`; true when it stopped.
    bool run(double max_s, double dt = 1.0 / 60.0) {
        while (host().frames().clock().now() < max_s) {
            step(dt);
            if (player->play_state() == PlayState::stopped) return true;
        }
        return false;
    }

    void TearDown() override {
        // The player gives its stream back while the host still takes calls.
        player.reset();
        DevhostTest::TearDown();
    }

    std::unique_ptr<MediaPlayer> player = std::make_unique<MediaPlayer>();
    std::vector<Shown> shown;

private:
    // A decoder that neither gets ahead nor ends fails the test once; later
    // frames then go on without waiting, so the test ends soon.
    void wait_until_ready(double dt) {
        if (decoder_stuck_) return;
        decoder_stuck_ = !test_support::wait_or_fail([&] { return !player->decoding() || decoder_ahead(dt); },
                                                     "the decoder neither got ahead of the clock nor ended");
    }
    bool decoder_ahead(double dt) {
        // A full frame queue holds the decoder back: waiting longer brings nothing.
        bool queue_full = player->has_video() && player->queued_frames() >= player->queue_limits().max_frames;
        bool video_ready =
            !player->has_video() || queue_full || player->stats().decoded_until_s >= player->position() + 2 * dt + 0.05;
        bool audio_ready = true;
        bool audio_full = false;
        if (auto s = player->audio_enabled() ? stream() : nullptr) {
            // The player reads on past a full frame queue below 0.1 s of audio.
            audio_ready = s->buffered_frames() >= static_cast<size_t>(0.1 * s->rate());
            // A full device buffer holds the decoder back until the device plays on.
            audio_full = s->buffered_frames() + 4096 >= s->capacity_frames();
        }
        return audio_full || (video_ready && (audio_ready || queue_full));
    }

    static constexpr PluginDescriptor kInProcess = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    KelvaneHost* host_object_ = nullptr;
    bool decoder_stuck_ = false;
};

}  // namespace kelvane::tests
