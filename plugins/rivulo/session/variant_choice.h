#pragma once
// Which variant one playback session plays: the last resolved result, the
// quality policy, the variant selected from the result for it, and opening
// that variant in the session's player (the state is opening while the
// player's worker opens it, then playing or paused, or error with the
// reason). A policy changed over a stream in hand, or one still opening,
// plays the variant it selects at once.
#include <cstdint>
#include <string>

#include "plugin_support/logger.h"
#include "rivulo/model/playback_records.h"
#include "rivulo/session/session_player.h"
#include "rivulo/session/session_status.h"

namespace kelvane::plugin::rivulo {

class VariantChoice {
public:
    // All three are borrowed from the session.
    VariantChoice(const Logger& log, SessionStatus& status, SessionPlayer& player)
        : log_(log), status_(status), player_(player) {}

    // The last resolved result (a default one before any).
    const ResolveResult& resolved() const { return resolved_; }
    // Index into its variants of the one that plays; -1 for none.
    int32_t selected() const { return selected_; }
    void clear_selection() { selected_ = -1; }
    // Another address is about to play: nothing of the last one's result
    // (its title, its page, its variants) may stand for it.
    void forget_result() {
        resolved_ = ResolveResult{};
        selected_ = -1;
    }
    QualityPolicy policy() const { return policy_; }

    // A resolve's result: kept as the last one and logged, and the variant
    // for the policy selected (selected() is -1 when none is playable).
    void take(const ResolveResult& result);
    // The index select_variant gives for `policy` over the last result's variants.
    int32_t select(QualityPolicy policy) const;
    // Plays the variant the new policy selects when it differs from the one
    // playing (in the states ready, opening, playing, paused and stopped); a
    // refresh in flight selects with it when it completes.
    void set_policy(QualityPolicy policy);
    // Starts opening the selected variant (the state becomes opening), to
    // play it, paused when asked, once follow_open() sees it open.
    void open(bool start_paused);
    // Once a frame: while opening, takes in how the open ended (it plays, or
    // the state becomes error with the cause); lets go of what cancelled
    // opens left in any state.
    void follow_open();
    // The media address the last open() gave the player; empty before any.
    const std::string& opened_url() const { return opened_url_; }

private:
    // Stops what plays and ends in the error state without opening `url`.
    void refuse(const std::string& url);

    // The open under way, as open() started it.
    struct PendingOpen {
        bool start_paused = false;
        std::string label;
        bool live = false;
        std::string shown_address;  // as the log shows it
    };

    const Logger& log_;
    SessionStatus& status_;
    SessionPlayer& player_;
    ResolveResult resolved_;
    int32_t selected_ = -1;
    std::string opened_url_;
    PendingOpen pending_;
    QualityPolicy policy_ = QualityPolicy::automatic;
};

}  // namespace kelvane::plugin::rivulo
