#pragma once
// The media player of one playback session: made at the first open and kept
// for every later one, with the host whose audio streams it uses and the
// volume the session hands every player. It plays what it is told to; which
// variant that is, and what the session's state becomes, is the caller's.
#include <cstdint>
#include <memory>

#include "kelvane/plugin_api.h"
#include "rivulo/model/playback_records.h"
#include "rivulo/model/video_frame.h"
#include "rivulo/player/media_open_error.h"

namespace kelvane::plugin::rivulo {

class MediaPlayer;

class SessionPlayer {
public:
    // Makes no player yet.
    explicit SessionPlayer(KelvaneHost* host);
    // Stops and destroys the player.
    ~SessionPlayer();
    SessionPlayer(const SessionPlayer&) = delete;
    SessionPlayer& operator=(const SessionPlayer&) = delete;

    // Null before the first open.
    const MediaPlayer* get() const { return player_.get(); }
    // A player exists and is playing or paused.
    bool active() const;

    // Stored as given and applied to this and every later player (which
    // clamps it to 0..1).
    float volume() const { return volume_; }
    void set_volume(float volume);

    // Stops what plays (or makes the player) and starts opening `request`
    // off the host thread; poll_open() follows it.
    void begin_open(const MediaOpenRequest& request);
    // Once a frame: where the open stands (none without a player). Opened:
    // the stream waits, stopped, for start().
    OpenProgress poll_open();
    // Opens cancelled whose workers have not yet given up.
    bool opens_ending() const;
    // Why the last open failed (kind none without a player or after a success).
    MediaOpenError open_error() const;
    // Plays what was opened, paused at once when asked.
    void start(bool paused);
    void pause();
    void resume();
    void stop();
    // The player's own step, never more than 0.05 s; true when the player is
    // stopped afterwards. Nothing (false) without a player.
    bool step(double dt_s);

    // Seconds of media time; 0 without an open stream.
    double position() const;
    double duration() const;
    // The frame on screen: null until the player has presented one since its last open.
    const VideoFrame* video_frame() const;
    // Frames presented so far (0 without a player).
    uint64_t video_frame_counter() const;

private:
    KelvaneHost* host_;
    std::unique_ptr<MediaPlayer> player_;
    float volume_ = 1.0f;
};

}  // namespace kelvane::plugin::rivulo
