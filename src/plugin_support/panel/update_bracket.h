#pragma once
// The host's begin/end panel update pair as a scope. The host allows no update
// inside another, so one UpdateBracket per host panel counts the open scopes:
// only the outermost begins and ends, and the end comes also when the scope is
// left by an exception. A panel id below 0 (no panel) brackets nothing.
//
//   {
//       PanelUpdate batch = bracket.open();
//       ... rebuild widgets; a helper may open its own scope inside ...
//   }   // end_panel_update here, once

#include <cstdint>

#include "plugin_support/host_api.h"

namespace kelvane {

class UpdateBracket;

class PanelUpdate {
public:
    ~PanelUpdate();
    PanelUpdate(const PanelUpdate&) = delete;
    PanelUpdate& operator=(const PanelUpdate&) = delete;

private:
    friend class UpdateBracket;
    explicit PanelUpdate(UpdateBracket& bracket);

    UpdateBracket& bracket_;
};

class UpdateBracket {
public:
    UpdateBracket(HostApi host, int32_t panel_id) : host_(host), panel_id_(panel_id) {}
    UpdateBracket(const UpdateBracket&) = delete;
    UpdateBracket& operator=(const UpdateBracket&) = delete;

    [[nodiscard]] PanelUpdate open() { return PanelUpdate(*this); }
    // Scopes open now; 0 outside any update.
    int depth() const { return depth_; }

private:
    friend class PanelUpdate;
    void enter();
    void leave() noexcept;

    HostApi host_;
    int32_t panel_id_;
    int depth_ = 0;
};

}  // namespace kelvane
