/*
 * Builds and tracks the "Trust this peer?" dialogs. ask makes a HostDialog and, only if the host
 * created one, builds it and keeps a Prompt record; the Trust and Block buttons call the decide
 * action with the prompt's question. close_about only closes dialogs, and prune later erases every
 * closed record, while close_all closes and erases at once. asking_about counts only prompts whose
 * dialog is not closed.
 */
#include "murmel/panel/trust_prompts.h"

#include <algorithm>

#include "murmel/app/message_view.h"
#include "plugin_support/panel/widget_styles.h"

namespace kelvane::plugin::murmel {
namespace {

constexpr int32_t kTrustDialogWidth = 460;
constexpr int32_t kTrustDialogHeight = 240;
constexpr float kTrustColumnSpacing = 10.0f;
constexpr float kTrustButtonSpacing = 8.0f;
constexpr int32_t kTrustTextStyle = 2;
constexpr int32_t kTrustWrapMode = 0;

}  // namespace

TrustQuestion trust_question(const PeerInfo& peer) {
    // Positional init: the order must match TrustQuestion's fields, node id, name, fingerprint,
    // key.
    return TrustQuestion{peer.node_id, peer.display_name, peer.verified_fingerprint, peer.public_key_hex};
}

std::string trust_prompt_text(const TrustQuestion& question) {
    return sender_display_name(question.display_name) +
           " is connected. Trust this peer only if the fingerprint below matches the one their murmel shows.";
}

bool TrustPrompts::ask(const TrustQuestion& question) {
    auto dialog =
        std::make_unique<HostDialog>(log_, DialogFrame{"Trust this peer?", kTrustDialogWidth, kTrustDialogHeight});
    // Without a created dialog nothing is built or stored, and the caller sees false.
    if (!dialog->created()) return false;
    // The Prompt lives on the heap so its address, which the button closures hold, stays the same
    // when prompts_ grows and moves its pointers.
    auto prompt = std::make_unique<Prompt>(Prompt{std::move(dialog), question});
    build(*prompt);
    log_.info("Asking whether to trust " + sender_display_name(question.display_name));
    prompts_.push_back(std::move(prompt));
    return true;
}

void TrustPrompts::build(Prompt& prompt) {
    const HostApi& host = log_.host();
    HostDialog& dialog = *prompt.dialog;
    dialog.clear();
    const WidgetHandle column = host.create_column(kTrustColumnSpacing);
    const WidgetHandle text =
        host.create_text_block(trust_prompt_text(prompt.question).c_str(), kTrustTextStyle, kTrustWrapMode);
    const WidgetHandle caption = host.create_label("Fingerprint", styles::kLabelMuted);
    const WidgetHandle fingerprint =
        host.create_text_block(prompt.question.verified_fingerprint.c_str(), kTrustTextStyle, kTrustWrapMode);
    const WidgetHandle buttons = host.create_row(kTrustButtonSpacing);
    const WidgetHandle trust = host.create_button("Trust", styles::kButtonPrimary);
    const WidgetHandle block = host.create_button("Block", styles::kButtonSmall);
    // A second click after the decision closed the dialog decides nothing.
    auto decides = [this, &prompt](TrustState decision) {
        return [this, &prompt, decision] {
            if (!prompt.dialog->closed()) decide_(prompt.question, decision);
        };
    };
    dialog.callbacks().on_click(trust, decides(TrustState::trusted));
    dialog.callbacks().on_click(block, decides(TrustState::blocked));
    host.add_child(buttons, trust);
    host.add_child(buttons, block);
    // Added in order, so the column reads text, caption, fingerprint, then the button row.
    for (WidgetHandle w : {text, caption, fingerprint, buttons}) host.add_child(column, w);
    dialog.set_root(column);
    dialog.show();
}

bool TrustPrompts::asking_about(const std::string& verified_fingerprint) const {
    return std::any_of(prompts_.begin(), prompts_.end(), [&](const auto& prompt) {
        // A prompt closed but not yet pruned does not count, so the same fingerprint can be asked
        // about again before the next prune.
        return !prompt->dialog->closed() && prompt->question.verified_fingerprint == verified_fingerprint;
    });
}

void TrustPrompts::close_about(const std::string& verified_fingerprint) {
    for (const auto& prompt : prompts_) {
        // Matching records stay in prompts_ until prune erases them.
        if (prompt->question.verified_fingerprint == verified_fingerprint) prompt->dialog->close();
    }
}

void TrustPrompts::prune() {
    for (const auto& prompt : prompts_) {
        // Dialogs the host no longer reports open are closed here, so the erase below removes them
        // together with decided ones.
        if (!prompt->dialog->is_open()) prompt->dialog->close();
    }
    std::erase_if(prompts_, [](const auto& prompt) { return prompt->dialog->closed(); });
}

void TrustPrompts::close_all() {
    // Destroying the records here also destroys the button closures, so this must not run from
    // inside one of them.
    for (const auto& prompt : prompts_) prompt->dialog->close();
    prompts_.clear();
}

}  // namespace kelvane::plugin::murmel
