#include "murmel/plugin/panel_binding.h"

#include <optional>

namespace kelvane::plugin::murmel {

void PanelBinding::open() {
    const HostApi& host = shared_.host;
    if (!host.offers(&KelvaneHostTable::create_widget_panel)) return;
    forget_closed();
    if (panel_ && host.is_panel_open(panel_->id()).value_or(0) != 0) {
        panel_->ask_focus();
        refresh();
        return;
    }
    make();
}

void PanelBinding::toggle() {
    forget_closed();
    if (shared_.host.raw() == nullptr) return;
    if (panel_) {
        close();
        return;
    }
    if (shared_.host.offers(&KelvaneHostTable::create_widget_panel)) make();
}

void PanelBinding::focus_composer() {
    if (!panel_) open();
    ask(true, false);
    refresh();
}

bool PanelBinding::still_open() {
    forget_closed();
    return is_open();
}

void PanelBinding::shut_down() {
    image_renderer_.destroy();
    if (panel_ && shared_.host.table() != nullptr) close();
}

void PanelBinding::make() {
    // A panel the host cannot tell about (no is_panel_open) may still be on
    // screen: it stays, with its cards, beside the new one.
    if (panel_) retire();
    auto panel = std::make_unique<ChatPanel>(shared_.log, actions_, image_renderer_);
    if (!panel->created()) return;
    panel_ = std::move(panel);
    ask(true, true);
    refresh();
}

void PanelBinding::close() {
    // Without destroy_panel the host keeps showing it.
    if (!shared_.host.offers(&KelvaneHostTable::destroy_panel)) {
        retire();
        return;
    }
    panel_.reset();
}

void PanelBinding::retire() {
    panel_->closed_by_host();
    retired_panels_.push_back(std::move(panel_));
}

void PanelBinding::forget_closed() {
    if (!panel_ || shared_.host.is_panel_open(panel_->id()) != std::optional<int32_t>(0)) return;
    // The user closed it: the host took its widgets, nothing of it is destroyed again.
    panel_->closed_by_host();
    panel_.reset();
}

void PanelBinding::ask(bool focus, bool scroll) {
    if (!panel_) return;
    if (focus) panel_->ask_focus();
    if (scroll) panel_->ask_scroll_to_end();
}

void PanelBinding::refresh() {
    if (panel_) panel_->show(view_());
}

void PanelBinding::show_draft(std::string_view draft) {
    if (panel_) panel_->show_draft(draft);
}

}  // namespace kelvane::plugin::murmel
