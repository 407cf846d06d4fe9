// How peers become trusted or blocked. Nothing is trusted on first use: a
// newly verified peer stays undecided (its frames do not pass the permission
// gate) until the user decides, in the dialog that asks about it or with the
// trust and block commands for the selected conversation.
#include <algorithm>

#include "murmel/app/chat_app.h"
#include "murmel/app/chat_config.h"
#include "murmel/app/message_view.h"
#include "murmel/protocol/clock.h"

namespace kelvane::plugin::murmel {

namespace {

// Records the user's trust or block decision about a verified peer and runs the dialogs that ask
// for it. prompt_undecided, given the peer list, opens one dialog per verified fingerprint for a
// connected peer whose stored state is unknown. The dialog buttons and the trust and block
// commands both end in apply_trust_decision, which writes the state and then the record's details
// into trust_store_. Each dialog is a TrustPrompt owned by trust_prompts_ whose raw pointer is the
// buttons' callback data, so deciding or closing only sets its dialog_id to -1 and
// prune_trust_prompts erases it later. prompted_peers_ holds the fingerprints already asked about
// on this connection, and forget_departed_peers drops them when the peer leaves.
constexpr int32_t kVerified = static_cast<int32_t>(IdentityKind::verified);

// Button callback: `user` is the TrustPrompt that open_trust_prompt registered, still owned by
// trust_prompts_ until a later prune erases it.
void on_trust_clicked(void* user) {
    auto* prompt = static_cast<TrustPrompt*>(user);
    if (prompt != nullptr && prompt->app != nullptr) prompt->app->decide_prompt(prompt, TrustState::trusted);
}

void on_block_clicked(void* user) {
    auto* prompt = static_cast<TrustPrompt*>(user);
    if (prompt != nullptr && prompt->app != nullptr) prompt->app->decide_prompt(prompt, TrustState::blocked);
}

// Only two states reach this, so anything but trusted reads as "blocked".
const char* decision_word(TrustState state) {
    return state == TrustState::trusted ? "trusted" : "blocked";
}

}  // namespace

// The state is written first and on its own. Only then is the record read back, so it can be given
// a name and key it lacks. False means the state was not saved, or no record came back under that
// fingerprint afterwards.
bool ChatApp::apply_trust_decision(const std::string& verified_fingerprint, const std::string& display_name,
                                   const std::string& public_key_hex, TrustState state) {
    if (!trust_store_.set_trust_state(kVerified, verified_fingerprint, state)) {
        log_warn("Trust decision: " + display_name + " " + decision_word(state) + " could not be saved");
        return false;
    }
    PeerTrustRecord record = trust_store_.get(kVerified, verified_fingerprint);
    // An empty identity key is how the store reports that it has no record for this fingerprint.
    if (record.identity_key.empty()) return false;
    // Stored details win. The caller's name and key only fill gaps, so a decision never overwrites
    // a name or key the record already holds.
    if (record.display_name.empty()) record.display_name = display_name;
    if (record.public_key.empty()) record.public_key = public_key_hex;
    // Only trusting stamps a manual verification and its time. Blocking leaves any earlier
    // verification fields as they were.
    if (state == TrustState::trusted) {
        record.verification = "manual";
        record.verified_ms = now_ms();
    }
    // The decision itself is stored; a failure here loses only how it was made.
    if (!trust_store_.upsert(record)) log_warn("Trust decision: the details for " + display_name + " were not saved");
    log_info("Trust decision: " + display_name + " " + decision_word(state));
    return true;
}

// Reached from the trust and block commands. It works on the peer of the selected conversation,
// and each refusal is told as a notification rather than failing quietly.
void ChatApp::decide_selected_peer(TrustState state) {
    const char* verb = state == TrustState::trusted ? "trust" : "block";
    Conversation* selected = model_.selected_conversation();
    if (selected == nullptr) {
        notify(std::string("Select a conversation to ") + verb + " its peer", "warn", 3);
        return;
    }
    const std::vector<PeerInfo>& peers = model_.peers();
    // The peer must be in the live peer list with a fingerprint. A conversation whose peer is
    // offline or not yet verified has nothing to attach the decision to.
    auto peer = std::find_if(peers.begin(), peers.end(), [&](const PeerInfo& p) {
        return p.node_id == selected->remote_node_id && !p.verified_fingerprint.empty();
    });
    if (peer == peers.end()) {
        notify("Cannot " + std::string(verb) + " " + selected->title + ": the peer is not connected and verified",
               "warn", 3);
        return;
    }
    if (!trust_store_.is_open()) {
        notify("Cannot " + std::string(verb) + " " + selected->title + ": the trust store is unavailable", "error", 3);
        return;
    }
    const PeerInfo chosen = *peer;
    if (!apply_trust_decision(chosen.verified_fingerprint, chosen.display_name, chosen.public_key_hex, state)) {
        notify("Cannot " + std::string(verb) + " " + selected->title + ": the decision could not be saved", "error", 3);
        return;
    }
    // A dialog still asking about the same fingerprint would offer a choice already made, so it
    // goes too.
    close_trust_prompts_of(chosen.verified_fingerprint);
    const std::string name = sender_display_name(chosen.display_name);
    notify(state == TrustState::trusted ? "Trusted " + name : "Blocked " + name, "info", 3);
}

// Reached from a dialog button. A dialog_id below zero means this prompt was already decided or
// closed, so a second click does nothing.
void ChatApp::decide_prompt(TrustPrompt* prompt, TrustState state) {
    if (prompt->dialog_id < 0) return;
    const std::string fingerprint = prompt->verified_fingerprint;
    const std::string name = sender_display_name(prompt->display_name);
    if (!trust_store_.is_open()) {
        notify("Cannot decide about " + name + ": the trust store is unavailable", "error", 3);
    } else if (apply_trust_decision(fingerprint, prompt->display_name, prompt->public_key_hex, state)) {
        notify(state == TrustState::trusted ? "Trusted " + name : "Blocked " + name, "info", 3);
    } else {
        notify("Cannot decide about " + name + ": the decision could not be saved", "error", 3);
    }
    // The dialog goes now; the record (which its buttons point at) at the next frame.
    close_trust_prompts_of(fingerprint);
}

// Without the host's dialog support it returns silently, and the peer simply stays undecided.
void ChatApp::open_trust_prompt(const PeerInfo& peer) {
    if (!host_.offers(&KelvaneHostTable::create_dialog)) return;
    const std::string name = sender_display_name(peer.display_name);
    const int32_t dialog = host_.create_dialog("Trust this peer?", 460, 240, 0);
    if (dialog < 0) return;
    // Owned by trust_prompts_ from the end of this method. The buttons hold only its raw pointer,
    // which stays valid until prune_trust_prompts erases the record.
    auto prompt = std::make_unique<TrustPrompt>();
    prompt->app = this;
    prompt->dialog_id = dialog;
    prompt->node_id = peer.node_id;
    prompt->display_name = peer.display_name;
    prompt->verified_fingerprint = peer.verified_fingerprint;
    prompt->public_key_hex = peer.public_key_hex;

    // Widget tree: the trust and block buttons go in a row, and a column holds the intro text, the
    // caption, the fingerprint and that row. The column becomes the dialog root.
    host_.clear_dialog(dialog);
    const WidgetHandle column = host_.create_column(10.0f);
    const std::string intro =
        name + " is connected. Trust this peer only if the fingerprint below matches the one " + "their murmel shows.";
    const WidgetHandle text = host_.create_text_block(intro.c_str(), 2, 0);
    const WidgetHandle caption = host_.create_label("Fingerprint", 3);
    const WidgetHandle fingerprint = host_.create_text_block(peer.verified_fingerprint.c_str(), 2, 0);
    const WidgetHandle buttons = host_.create_row(8.0f);
    const WidgetHandle trust = host_.create_button("Trust", 0);
    const WidgetHandle block = host_.create_button("Block", 2);
    host_.set_click_callback(trust, &on_trust_clicked, prompt.get());
    host_.set_click_callback(block, &on_block_clicked, prompt.get());
    host_.add_child(buttons, trust);
    host_.add_child(buttons, block);
    host_.add_child(column, text);
    host_.add_child(column, caption);
    host_.add_child(column, fingerprint);
    host_.add_child(column, buttons);
    host_.set_dialog_root(dialog, column);
    host_.show_dialog(dialog);
    log_info("Asking whether to trust " + name);
    trust_prompts_.push_back(std::move(prompt));
}

// Asks only when the policy is to prompt and the store can take the answer. Under auto_disconnect
// nothing is shown here.
void ChatApp::prompt_undecided(const std::vector<PeerInfo>& peers) {
    if (unknown_peer_policy_ != kPolicyPrompt || !trust_store_.is_open()) return;
    for (const PeerInfo& peer : peers) {
        if (peer.link_state != kLinkConnected || peer.verified_fingerprint.empty()) continue;
        // Skips a peer already asked about on this connection, one in approved_peers_, and one
        // whose record is missing or already trusted or blocked.
        if (prompted_peers_.count(peer.verified_fingerprint) != 0) continue;
        if (approved_peers_.count(PeerIdentityKey{1, peer.verified_fingerprint}) != 0) continue;
        PeerTrustRecord record = trust_store_.get(kVerified, peer.verified_fingerprint);
        if (record.identity_key.empty() || record.trust_state != static_cast<int32_t>(TrustState::unknown)) continue;
        // Asked once per connection, also when no dialog could be shown.
        prompted_peers_[peer.verified_fingerprint] = peer.node_id;
        // A dialog left open from an earlier connection still covers this fingerprint, so a second
        // one is not stacked on it.
        const bool already_open = std::any_of(trust_prompts_.begin(), trust_prompts_.end(), [&](const auto& p) {
            return p->dialog_id >= 0 && p->verified_fingerprint == peer.verified_fingerprint;
        });
        if (!already_open) open_trust_prompt(peer);
    }
}

// Called with the current peer list. Dropping a fingerprint from prompted_peers_ when its peer is
// no longer connected is what lets a reconnect ask again.
void ChatApp::forget_departed_peers(const std::vector<PeerInfo>& peers) {
    auto connected = [&](const std::string& fingerprint) {
        return std::any_of(peers.begin(), peers.end(), [&](const PeerInfo& p) {
            return p.link_state == kLinkConnected && p.verified_fingerprint == fingerprint;
        });
    };
    std::erase_if(prompted_peers_, [&](const auto& entry) { return !connected(entry.first); });
    // peers_seen_ keeps an entry while the fingerprint is in the list in any link state, not only
    // while connected.
    std::erase_if(peers_seen_, [&](const auto& entry) {
        return std::none_of(peers.begin(), peers.end(),
                            [&](const PeerInfo& p) { return p.verified_fingerprint == entry.first; });
    });
}

// Destroys the dialogs but keeps their records. A button callback may still be running on one, so
// erasing waits for prune_trust_prompts.
void ChatApp::close_trust_prompts_of(const std::string& verified_fingerprint) {
    for (const auto& prompt : trust_prompts_) {
        if (prompt->dialog_id < 0 || prompt->verified_fingerprint != verified_fingerprint) continue;
        host_.destroy_dialog(prompt->dialog_id);
        prompt->dialog_id = -1;
    }
}

void ChatApp::prune_trust_prompts() {
    for (const auto& prompt : trust_prompts_) {
        if (prompt->dialog_id < 0) continue;
        // No value means the host cannot tell, and the prompt is kept. Only a reported 0 counts as
        // closed by the user.
        std::optional<int32_t> open = host_.is_dialog_open(prompt->dialog_id);
        if (open && *open == 0) {
            // Closed without a decision: the peer stays undecided until it reconnects.
            host_.destroy_dialog(prompt->dialog_id);
            prompt->dialog_id = -1;
        }
    }
    // Erases closed prompts and decided ones alike, since both have dialog_id -1.
    std::erase_if(trust_prompts_, [](const auto& prompt) { return prompt->dialog_id < 0; });
}

// Tears down every dialog and forgets who was asked, so after this any connected undecided peer
// can be prompted afresh.
void ChatApp::destroy_trust_prompts() {
    for (const auto& prompt : trust_prompts_) {
        if (prompt->dialog_id >= 0) host_.destroy_dialog(prompt->dialog_id);
        prompt->dialog_id = -1;
    }
    trust_prompts_.clear();
    prompted_peers_.clear();
}

}  // namespace kelvane::plugin::murmel
