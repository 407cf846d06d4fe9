#pragma once
// What rivulo's plug-in object does for its playback sessions each frame, as
// a small driver for tests until the plug-in object exists: sessions get ids
// counting up from 1, and on_frame hands finished resolves to the session of
// their id and generation (dropping the rest with the resolver's log lines),
// then steps every session.
#include <cstdint>
#include <map>
#include <memory>

#include "kelvane/plugin_api.h"
#include "rivulo/playback/resolver.h"
#include "rivulo/session/playback_session.h"

namespace kelvane::plugin::rivulo::testing {

class SessionDriver {
public:
    // `resolver` may be null (yt-dlp not found); both must outlive the driver.
    SessionDriver(KelvaneHost* host, Resolver* resolver) : host_(host), resolver_(resolver) {}
    ~SessionDriver() { shutdown(); }
    SessionDriver(const SessionDriver&) = delete;
    SessionDriver& operator=(const SessionDriver&) = delete;

    PlaybackSession& open_session(MonotonicClock clock = {});
    void close_session(uint64_t session_id);
    PlaybackSession* session(uint64_t session_id);

    // One host frame: the drain, then every session's update.
    void on_frame(double dt_s);
    // Stops every session, then destroys them.
    void shutdown();

private:
    KelvaneHost* host_;
    Resolver* resolver_;
    uint64_t next_id_ = 1;
    std::map<uint64_t, std::unique_ptr<PlaybackSession>> sessions_;
};

}  // namespace kelvane::plugin::rivulo::testing
