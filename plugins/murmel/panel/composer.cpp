/*
 * Builds the footer once in the panel's host, registers its callbacks in the panel's table,
 * forwards typing and clicks to the actions, and writes the draft back through the panel's writer.
 * build must run before show or focus do anything. The lambdas hold this, so the composer must
 * stay at its address while the panel can call them.
 */
#include "murmel/panel/composer.h"

#include "plugin_support/panel/widget_styles.h"

namespace kelvane::plugin::murmel {
namespace {

constexpr float kComposerFooterSpacing = 8.0f;
constexpr float kComposerColumnSpacing = 4.0f;
constexpr int32_t kTextAreaRows = 5;

}  // namespace

WidgetHandle Composer::build() {
    const HostApi& host = panel_.host();
    const WidgetHandle footer = host.create_row(kComposerFooterSpacing);
    const WidgetHandle compose_column = host.create_column(kComposerColumnSpacing);
    text_area_ = host.create_text_area("Type a message", kTextAreaRows);
    // Each keystroke is recorded as what the area shows before the plug-in hears of it, so showing
    // that same draft writes nothing back.
    panel_.callbacks().on_text(text_area_, [this](std::string_view text) {
        panel_.writer().shows_text(text_area_, text);
        actions_.changed(text);
    });
    // Recorded as empty to match the new area.
    panel_.writer().shows_text(text_area_, "");
    const WidgetHandle hint = host.create_label("Enter adds a newline. Use Send to deliver.", styles::kLabelMuted);
    host.add_child(compose_column, text_area_);
    host.add_child(compose_column, hint);
    const WidgetHandle buttons = host.create_column(kComposerColumnSpacing);
    const WidgetHandle attach = button("Attach", styles::kButtonSecondary, [this] { actions_.attach(); });
    const WidgetHandle paste = button("Paste", styles::kButtonSmall, [this] { actions_.paste(); });
    const WidgetHandle send = button("Send", styles::kButtonPrimary, [this] { actions_.send(); });
    for (WidgetHandle b : {attach, paste, send}) host.add_child(buttons, b);
    host.add_child(footer, compose_column);
    host.add_child(footer, buttons);
    return footer;
}

WidgetHandle Composer::button(const char* text, int32_t style, std::function<void()> action) {
    const WidgetHandle b = panel_.host().create_button(text, style);
    panel_.callbacks().on_click(b, std::move(action));
    return b;
}

void Composer::show(std::string_view draft) {
    panel_.writer().text(text_area_, draft);
}

bool Composer::focus() const {
    // Before build there is no area, and the host is not asked.
    return text_area_ != kNoWidget && panel_.host().focus_widget(panel_.id(), text_area_);
}

}  // namespace kelvane::plugin::murmel
