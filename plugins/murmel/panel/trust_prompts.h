#pragma once
// The "Trust this peer?" dialogs: one per verified identity that is still
// undecided, with its fingerprint and a Trust and a Block button. What a
// button decides goes to the action the prompts were made with; a prompt's
// dialog closes at once, its record (which the buttons reach) at the next
// prune, since a button may still be running when it is closed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "murmel/protocol/chat_records.h"
#include "murmel/store/peer_trust_store.h"
#include "plugin_support/logger.h"
#include "plugin_support/panel/host_dialog.h"

namespace kelvane::plugin::murmel {

// What a prompt asks about: a peer whose session proved its key, named as
// its handshake proved it.
struct TrustQuestion {
    uint64_t node_id = 0;
    std::string display_name;
    std::string verified_fingerprint;
    std::string public_key_hex;
};

TrustQuestion trust_question(const PeerInfo& peer);
// "<name> is connected. Trust this peer only if the fingerprint below matches the one their murmel shows."
std::string trust_prompt_text(const TrustQuestion& question);

class TrustPrompts {
public:
    using Decide = std::function<void(const TrustQuestion& question, TrustState decision)>;

    TrustPrompts(const Logger& log, Decide decide) : log_(log), decide_(std::move(decide)) {}
    TrustPrompts(const TrustPrompts&) = delete;
    TrustPrompts& operator=(const TrustPrompts&) = delete;

    // Shows a dialog about the question's identity unless one is open already;
    // false when the host shows no dialog.
    bool ask(const TrustQuestion& question);
    bool asking_about(const std::string& verified_fingerprint) const;
    // Closes the dialogs about an identity.
    void close_about(const std::string& verified_fingerprint);
    // Per frame: a dialog the host reports closed without a decision is
    // destroyed, the peer staying undecided, and closed prompts are forgotten.
    // A host that cannot tell keeps its dialogs until they are decided.
    void prune();
    // Closes every dialog and forgets every prompt; only outside their buttons.
    void close_all();

    bool empty() const { return prompts_.empty(); }
    size_t size() const { return prompts_.size(); }

private:
    struct Prompt {
        std::unique_ptr<HostDialog> dialog;  // closed once decided or dismissed
        TrustQuestion question;
    };

    void build(Prompt& prompt);

    Logger log_;
    Decide decide_;
    std::vector<std::unique_ptr<Prompt>> prompts_;
};

}  // namespace kelvane::plugin::murmel
