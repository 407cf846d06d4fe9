/*
 * Sends and tracks typing notices on a clock that only moves when advance adds frame time.
 * on_activity sends a start notice and marks this node active. keep, called each frame, repeats
 * the start notice every kTypingRepeatSeconds and sends a stop once activity has been idle for
 * kTypingIdleSeconds. Peers' notices are written to the model with an expiry of
 * kTypingNoticeSeconds and are expired by the model in keep. Sends do nothing without a transport
 * or a selected conversation (id 0).
 */
#include "murmel/plugin/typing_notices.h"

#include <string>

namespace kelvane::plugin::murmel {

void TypingNotices::keep() {
    model_.expire_typing(clock_);
    if (!active_) return;
    // Idle is checked before repeat. For example, with activity and a start at 10.0, a repeat goes
    // out at 12.0; at 14.0 the gap is 4 and a stop goes out instead.
    if (clock_ - last_activity_ >= kTypingIdleSeconds) {
        // active_ is cleared even if send_stop could not send.
        active_ = false;
        send_stop();
    } else if (clock_ - last_sent_ >= kTypingRepeatSeconds) {
        send_start();
        last_sent_ = clock_;
    }
}

void TypingNotices::on_activity() {
    // Later activity only pushes back the idle deadline; only the first call sends.
    last_activity_ = clock_;
    if (!active_) {
        active_ = true;
        send_start();
        last_sent_ = clock_;
    }
}

void TypingNotices::stop() {
    if (!active_) return;
    active_ = false;
    send_stop();
}

void TypingNotices::on_peer_started(const TypingStarted& started) {
    model_.set_typing(started.node_id, true, started.display_name, clock_ + kTypingNoticeSeconds);
}

void TypingNotices::on_peer_stopped(const TypingStopped& stopped) {
    model_.set_typing(stopped.node_id, false, std::string(), 0.0);
}

void TypingNotices::send_start() {
    const uint64_t selected = model_.selected_conversation_id();
    LanTransport* transport = transport_.get();
    if (transport == nullptr || selected == 0) return;
    const ChatRuntimeConfig& config = model_.config();
    transport->send_typing(TypingStarted{config.node_id, selected, config.username});
}

void TypingNotices::send_stop() {
    const uint64_t selected = model_.selected_conversation_id();
    LanTransport* transport = transport_.get();
    if (transport == nullptr || selected == 0) return;
    transport->send_typing(TypingStopped{model_.config().node_id, selected});
}

}  // namespace kelvane::plugin::murmel
