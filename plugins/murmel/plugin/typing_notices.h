#pragma once
// Typing notices both ways, on the frame clock it keeps: this node's, sent to
// the selected conversation's peer while the composer changes (repeated while
// it goes on, stopped once it rests), and the peers', shown until they stop
// or expire. The one part that changes the model's typing notices.

#include "murmel/app/chat_model.h"
#include "murmel/plugin/transport_driver.h"
#include "murmel/protocol/chat_records.h"

namespace kelvane::plugin::murmel {

inline constexpr double kTypingIdleSeconds = 4.0;
inline constexpr double kTypingRepeatSeconds = 2.0;
inline constexpr double kTypingNoticeSeconds = 5.0;

class TypingNotices {
public:
    TypingNotices(ChatModel& model, const TransportDriver& transport) : model_(model), transport_(transport) {}
    TypingNotices(const TypingNotices&) = delete;
    TypingNotices& operator=(const TypingNotices&) = delete;

    // The frame clock moves on by `dt` seconds.
    void advance(double dt) { clock_ += dt; }
    // Per frame, after the transport's reports: peers' notices expire, this
    // node's is repeated or stopped.
    void keep();
    // The composer changed.
    void on_activity();
    // This node's notice stops now, if it is out.
    void stop();
    void on_peer_started(const TypingStarted& started);
    void on_peer_stopped(const TypingStopped& stopped);

    double clock() const { return clock_; }

private:
    void send_start();
    void send_stop();

    ChatModel& model_;
    const TransportDriver& transport_;
    // Seconds: the sum of the frame times.
    double clock_ = 0.0;
    bool active_ = false;
    double last_sent_ = 0.0;
    double last_activity_ = 0.0;
};

}  // namespace kelvane::plugin::murmel
