// The chat panel's entry points. The widget tree itself is built and refreshed
// by the panel code; until a tree exists these keep only the panel's id.
#include "murmel/app/chat_app.h"

namespace kelvane::plugin::murmel {

void ChatApp::open_panel(HostApi host) {
    if (host.raw() == nullptr || !host.offers(&KelvaneHostTable::create_widget_panel)) return;
    if (panel_id_ >= 0) {
        std::optional<int32_t> open = host.is_panel_open(panel_id_);
        if (open && *open != 0) {
            focus_composer_requested_ = 1;
            refresh_panel(host);
            return;
        }
    }
    panel_id_ = host.create_widget_panel("right", 0.38f, "Murmel");
    if (panel_id_ < 0) return;
    build_panel(host);
    focus_composer_requested_ = 1;
    scroll_to_end_requested_ = 1;
    refresh_panel(host);
}

void ChatApp::toggle_panel(HostApi host) {
    if (panel_id_ >= 0) {
        std::optional<int32_t> open = host.is_panel_open(panel_id_);
        if (open && *open == 0) {
            panel_id_ = -1;
            reset_panel_widgets();
        }
    }
    if (host.raw() == nullptr) return;
    if (panel_id_ >= 0) {
        host.destroy_panel(panel_id_);
        panel_id_ = -1;
        reset_panel_widgets();
        return;
    }
    if (!host.offers(&KelvaneHostTable::create_widget_panel)) return;
    panel_id_ = host.create_widget_panel("right", 0.38f, "Murmel");
    if (panel_id_ < 0) return;
    build_panel(host);
    focus_composer_requested_ = 1;
    scroll_to_end_requested_ = 1;
    refresh_panel(host);
}

void ChatApp::focus_composer(HostApi host) {
    if (panel_id_ < 0) open_panel(host);
    focus_composer_requested_ = 1;
    refresh_panel(host);
}

void ChatApp::build_panel(HostApi host) {
    if (host.raw() == nullptr || panel_id_ < 0) return;
    reset_panel_widgets();
}

void ChatApp::refresh_panel(HostApi) {}

void ChatApp::update_header_texts(HostApi) {}

void ChatApp::reset_panel_widgets() {
    focus_composer_requested_ = 0;
    scroll_to_end_requested_ = 0;
}

const char* ChatApp::save_state(KelvaneHost*, int32_t) {
    return saved_state_text_.c_str();
}

void ChatApp::load_state(KelvaneHost*, int32_t, const char*) {}

}  // namespace kelvane::plugin::murmel
