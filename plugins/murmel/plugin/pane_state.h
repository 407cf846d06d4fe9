#pragma once
// The pane's saved state: written from the model and the composer while the
// panel is open, and kept as the text last handed to the host (which it reads
// until our next call); read back into the room, the scroll offset and the
// composer, whose draft waits for its own conversation.

#include <cstdint>
#include <string>

#include "murmel/plugin/chat_shared.h"
#include "murmel/plugin/composer_draft.h"
#include "murmel/plugin/panel_binding.h"

namespace kelvane::plugin::murmel {

class PaneState {
public:
    PaneState(ChatShared& shared, ComposerDraft& composer, const PanelBinding& panel)
        : shared_(shared), composer_(composer), panel_(panel) {}
    PaneState(const PaneState&) = delete;
    PaneState& operator=(const PaneState&) = delete;

    const char* save(int32_t pane);
    void load(const char* text);

private:
    ChatShared& shared_;
    ComposerDraft& composer_;
    const PanelBinding& panel_;
    std::string text_ = "{}";
};

}  // namespace kelvane::plugin::murmel
