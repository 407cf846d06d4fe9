#pragma once
// The pane's saved state: written from the model and the composer while the
// panel is open, and kept as the text last handed to the host (which it reads
// until our next call); read back into the room (the profile's), the scroll
// offset (the conversations') and the composer, whose draft waits for its own
// conversation. Reads the model only.

#include <cstdint>
#include <string>

#include "murmel/app/chat_model.h"
#include "murmel/plugin/chat_profile.h"
#include "murmel/plugin/composer_draft.h"
#include "murmel/plugin/conversations.h"
#include "murmel/plugin/panel_binding.h"

namespace kelvane::plugin::murmel {

class PaneState {
public:
    PaneState(const ChatModel& model, ChatProfile& profile, Conversations& conversations, ComposerDraft& composer,
              const PanelBinding& panel)
        : model_(model), profile_(profile), conversations_(conversations), composer_(composer), panel_(panel) {}
    PaneState(const PaneState&) = delete;
    PaneState& operator=(const PaneState&) = delete;

    const char* save(int32_t pane);
    // The text the host handed to load last ("{}" before), unchanged.
    const char* as_given() const { return given_.c_str(); }
    void load(const char* text);

private:
    const ChatModel& model_;
    ChatProfile& profile_;
    Conversations& conversations_;
    ComposerDraft& composer_;
    const PanelBinding& panel_;
    std::string text_ = "{}";
    std::string given_ = "{}";
};

}  // namespace kelvane::plugin::murmel
