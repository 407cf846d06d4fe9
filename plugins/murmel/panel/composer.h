#pragma once
// The chat panel's footer: the text area a message is written in, with its
// hint, and the Attach, Paste and Send buttons. The draft belongs to the
// plug-in; the composer shows it and reports what the user types.

#include <functional>
#include <string_view>

#include "plugin_support/panel/host_panel.h"

namespace kelvane::plugin::murmel {

struct ComposerActions {
    std::function<void(std::string_view text)> changed;
    std::function<void()> attach;
    std::function<void()> paste;
    std::function<void()> send;
};

class Composer {
public:
    Composer(HostPanel& panel, ComposerActions actions) : panel_(panel), actions_(std::move(actions)) {}

    // The footer row, its callbacks in the panel's table.
    WidgetHandle build();
    // Writes `draft` into the text area when it shows something else.
    void show(std::string_view draft);
    // Gives the text area the keyboard focus; false when the host cannot.
    bool focus() const;

private:
    WidgetHandle button(const char* text, int32_t style, std::function<void()> action);

    HostPanel& panel_;
    ComposerActions actions_;
    WidgetHandle text_area_ = kNoWidget;
};

}  // namespace kelvane::plugin::murmel
