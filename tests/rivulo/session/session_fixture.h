#pragma once
// A playback session inside the development host: the session logs to the
// host object of an in-process "rivulo", its player plays the local test
// media into the host's audio streams, its resolves go to a recorder the
// test answers itself, and its clock is one the test moves.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devhost/services/audio_streams.h"
#include "rivulo/player/media_player.h"
#include "rivulo/session/playback_session.h"
#include "tests/rivulo/support/decoder_wait.h"
#include "tests/rivulo/support/rivulo_host.h"

namespace kelvane::plugin::rivulo::testing {

inline std::string test_media(const std::string& name) {
    return std::string(RIVULO_TEST_MEDIA_DIR) + "/" + name;
}

// Steady-clock nanoseconds that move only when the test says so.
struct FakeClock {
    int64_t now_ns = 1'000'000'000'000;
    void advance(double seconds) { now_ns += static_cast<int64_t>(seconds * 1e9); }
    MonotonicClock clock() {
        return [this] { return now_ns; };
    }
};

// Records what a session asks of the resolver; nothing ever completes by itself.
class RecordingResolveService : public ResolveService {
public:
    struct Start {
        ResolveRequest request;
        uint64_t session_id;
        uint64_t generation;
    };
    void start(const ResolveRequest& request, uint64_t session_id, uint64_t generation) override {
        starts.push_back({request, session_id, generation});
    }
    void cancel(uint64_t session_id, uint64_t generation) override { cancels.emplace_back(session_id, generation); }

    std::vector<Start> starts;
    std::vector<std::pair<uint64_t, uint64_t>> cancels;
};

// A local file as a variant with the given label and claimed height.
inline StreamVariant local_variant(const std::string& file, const std::string& label, int32_t height,
                                   bool audio_only = false) {
    StreamVariant v;
    v.id = v.format_id = label;
    v.label = label;
    v.url = test_media(file);
    v.height = height;
    v.width = height * 4 / 3;
    v.audio_only = audio_only;
    return v;
}

// Two playable recordings: the default (index 0) claims 120p, the other
// 1000p, so 1080p selects the second and automatic the first.
inline ResolveResult two_variant_result(const std::string& title = "Pattern") {
    ResolveResult r;
    r.source_url = r.webpage_url = "https://video.example/watch?v=pattern";
    r.title = title;
    r.channel = "Test channel";
    r.variants = {local_variant("pattern.mp4", "120p", 120), local_variant("av_sync.mp4", "1000p", 1000)};
    r.default_variant = 0;
    return r;
}

inline ResolveError resolve_error(ErrorKind kind, const std::string& message = "failed") {
    ResolveError e;
    e.kind = kind;
    e.message = message;
    return e;
}

class SessionTest : public RivuloHostTest {
protected:
    static constexpr const char* kPage = "https://video.example/watch?v=pattern";
    // The page as the log names it: without its query.
    static constexpr const char* kLoggedPage = "https://video.example/watch";

    PlaybackSession& session() {
        if (!session_) session_ = std::make_unique<PlaybackSession>(rivulo_host(), &resolves, 1, clock.clock());
        return *session_;
    }
    const MediaPlayer& player() { return *session().player(); }
    // A fresh session (and recorder) in the same host.
    void reset_session() {
        session_.reset();
        resolves.starts.clear();
        resolves.cancels.clear();
    }

    // The session's log lines (without the "[session 1] " prefix) since `from`.
    std::vector<std::string> session_log(size_t from = 0) const {
        std::vector<std::string> out;
        const std::vector<std::string> all = rivulo_log();
        for (size_t i = from; i < all.size(); ++i) {
            const std::string& l = all[i];
            const size_t at = l.find("[session 1] ");
            if (at != std::string::npos) out.push_back(l.substr(0, at) + l.substr(at + 12));
        }
        return out;
    }
    size_t log_mark() const { return rivulo_log().size(); }
    size_t count_in_log(const std::string& line, size_t from = 0) const {
        size_t n = 0;
        for (const std::string& l : session_log(from)) n += l == line ? 1u : 0u;
        return n;
    }

    // The session resolves and plays: open_url, then the recorder's request
    // is answered with `result`.
    void play(const ResolveResult& result = two_variant_result()) {
        session().open_url(kPage);
        session().on_resolved(result);
        finish_open();
        ASSERT_EQ(session().state(), PlaybackState::playing) << session().last_error().message;
    }
    // The stream the session opens has opened or failed: its worker is
    // waited for, and a frame step of no time takes the outcome in.
    void finish_open() {
        test_support::wait_or_fail(
            [&] {
                session().update(0);
                return session().state() != PlaybackState::opening;
            },
            "the session's stream to open or fail");
    }

    // One host frame: the host clock moves (the audio plays), then the
    // session steps. The decoder first gets real time to keep ahead, so a
    // slow machine changes how long a test takes, not what it sees.
    void frame(double dt = 1.0 / 60.0) {
        wait_for_decoder();
        host().frames().run(dt);
        session().update(dt);
    }
    // Frames until the predicate holds or `max_s` of host time has passed.
    template <class Pred>
    bool run_until(Pred pred, double max_s, double dt = 1.0 / 60.0) {
        const double end = host().frames().clock().now() + max_s;
        while (host().frames().clock().now() < end) {
            frame(dt);
            if (pred()) return true;
        }
        return false;
    }

    void TearDown() override {
        // The player gives its audio stream back while the host still takes calls.
        session_.reset();
        RivuloHostTest::TearDown();
    }

    FakeClock clock;
    RecordingResolveService resolves;

private:
    // After one failed wait the frames go on without waiting, so the test ends soon.
    void wait_for_decoder() {
        const MediaPlayer* p = session_ ? session_->player() : nullptr;
        if (p == nullptr || decoder_stuck_) return;
        decoder_stuck_ = !wait_until_decoder_ahead(*p, host().service<devhost::AudioStreams>());
    }

    std::unique_ptr<PlaybackSession> session_;
    bool decoder_stuck_ = false;
};

}  // namespace kelvane::plugin::rivulo::testing
