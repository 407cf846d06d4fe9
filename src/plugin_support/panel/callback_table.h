#pragma once
// Owns the callbacks a panel gives the host. Each is a closure kept here; the
// host gets a plain trampoline with the closure's slot as user pointer. The
// trampolines are the host's way into the plug-in, so each runs its closure
// under the boundary guard (an exception is logged and contained).
//
// The table drops its closures with itself (or with clear()), so it must live
// exactly as long as the widgets and panel handlers that point into it: the
// panel destroys its host panel before its table goes (HostPanel does), and a
// rebuilt part of a panel gets a table of its own, cleared right after its old
// widgets were removed.
//
//   callbacks.on_click(next_button, [this] { next_match(); });
//   callbacks.on_text(search_input, [this](std::string_view text) { search(text); });

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "plugin_support/host_api.h"
#include "plugin_support/logger.h"

namespace kelvane {

// A key as the panel key handler reports it (GLFW codes; see key_map.h).
struct KeyPress {
    int32_t key = 0;
    int32_t scancode = 0;
    int32_t action = 0;
    int32_t mods = 0;
};

class CallbackTable {
public:
    CallbackTable(HostApi host, Logger log) : host_(host), log_(std::move(log)) {}
    ~CallbackTable();
    CallbackTable(const CallbackTable&) = delete;
    CallbackTable& operator=(const CallbackTable&) = delete;

    // Widget callbacks. Each is kept only when the host took it (the widget is
    // not 0 and the host offers the entry); true then.
    bool on_click(WidgetHandle widget, std::function<void()> fn);
    bool on_value(WidgetHandle widget, std::function<void(float)> fn);
    bool on_toggle(WidgetHandle widget, std::function<void(bool)> fn);
    bool on_text(WidgetHandle widget, std::function<void(std::string_view)> fn);  // a null text reads as empty
    bool on_select(WidgetHandle widget, std::function<void(int32_t)> fn);
    bool on_activate(WidgetHandle widget, std::function<void(int32_t)> fn);
    bool on_draw(WidgetHandle widget, std::function<void(const CanvasInfo&)> fn);
    bool on_canvas_event(WidgetHandle widget, std::function<void(const void*)> fn);

    // Panel handlers. A key handler answers whether it used the key.
    bool on_key(int32_t panel_id, std::function<bool(const KeyPress&)> fn);
    bool on_focus(int32_t panel_id, std::function<void(bool)> fn);
    bool on_drop(int32_t panel_id, std::function<void(std::span<const char* const>)> fn);
    bool on_context_reset(int32_t panel_id, std::function<void()> fn);

    // Drops every closure; only once the host can no longer call them.
    void clear() { slots_.clear(); }
    // Takes the panel handlers back from the host (it keeps them otherwise,
    // also once the plug-in's panel object is gone) and drops their closures;
    // the widget callbacks stay. For an owner that lets go of a panel before
    // the host panel is destroyed.
    void withdraw_panel_handlers();
    size_t size() const { return slots_.size(); }

    struct Slot {
        virtual ~Slot() = default;
        const Logger* log = nullptr;
        std::function<void()> withdraw;  // panel handlers: unsets the host's entry
    };

private:
    template <class Fn, class Register>
    bool keep(Fn fn, Register&& register_with_host, std::function<void()> withdraw = {});

    HostApi host_;
    Logger log_;
    std::vector<std::unique_ptr<Slot>> slots_;
};

}  // namespace kelvane
