/*
 * Keeps each registered closure in a heap slot typed by its std::function signature. The host gets
 * a plain trampoline whose user pointer is that slot. When the host calls, the trampoline turns
 * the pointer back into its typed slot and converts the host's arguments (ints to bool, a null
 * text to empty, a drop list to a span). It then runs the closure under guarded with the table's
 * logger. Panel handlers also carry a withdraw closure that unsets their host entry.
 */
#include "plugin_support/panel/callback_table.h"

#include "plugin_support/exception_guard.h"

namespace kelvane {
namespace {

// The concrete slot: the base Slot holds the logger and the withdraw action, and this adds the
// closure of one signature.
template <class Fn>
struct TypedSlot : CallbackTable::Slot {
    explicit TypedSlot(Fn f) : fn(std::move(f)) {}
    Fn fn;
};

// Undoes keep's cast: the user pointer is a Slot* made void*, so it goes back through Slot* before
// the downcast. Fn must be the type the slot was made with, which each trampoline matches to its
// own on_ method.
template <class Fn>
const TypedSlot<Fn>* slot_of(void* user) {
    return static_cast<const TypedSlot<Fn>*>(static_cast<CallbackTable::Slot*>(user));
}

// The trampolines: the host calls these, each slot runs under the guard.
template <class Fn, class... A>
void run(void* user, const char* where, A... args) noexcept {
    // A null user pointer or an empty std::function returns without calling anything.
    if (user == nullptr) return;
    const auto* slot = slot_of<Fn>(user);
    if (!slot->fn) return;
    // guarded logs an exception under `where`, naming the kind of callback, and keeps it from
    // reaching the host.
    guarded(*slot->log, where, [&] { slot->fn(args...); });
}

using Click = std::function<void()>;
using Value = std::function<void(float)>;
using Toggle = std::function<void(bool)>;
using Text = std::function<void(std::string_view)>;
using Select = std::function<void(int32_t)>;
using Draw = std::function<void(const CanvasInfo&)>;
using CanvasEvent = std::function<void(const void*)>;
using Key = std::function<bool(const KeyPress&)>;
using Focus = std::function<void(bool)>;
using Drop = std::function<void(std::span<const char* const>)>;
using Reset = std::function<void()>;

void click_trampoline(void* user) {
    run<Click>(user, "a click callback");
}
void value_trampoline(float value, void* user) {
    run<Value>(user, "a value callback", value);
}
void toggle_trampoline(int32_t checked, void* user) {
    run<Toggle>(user, "a toggle callback", checked != 0);
}
void text_trampoline(const char* text, void* user) {
    run<Text>(user, "a text callback", std::string_view(text != nullptr ? text : ""));
}
// The host's second int is not passed on; activate below uses the same Select type.
void select_trampoline(int32_t index, int32_t, void* user) {
    run<Select>(user, "a select callback", index);
}
void activate_trampoline(int32_t index, int32_t, void* user) {
    run<Select>(user, "an activate callback", index);
}
void draw_trampoline(const CanvasInfo* info, void* user) {
    // A null info skips the call; std::cref keeps run's by-value pack from copying the CanvasInfo.
    if (info != nullptr) run<Draw>(user, "a draw callback", std::cref(*info));
}
void canvas_event_trampoline(const void* event, void* user) {
    run<CanvasEvent>(user, "a canvas event callback", event);
}
// A key handler returns a value, so run cannot serve it. A null user, an empty handler or an
// exception all give 0 (key unused), and true gives 1.
int32_t key_trampoline(KelvaneHost*, int32_t, int32_t key, int32_t scancode, int32_t action, int32_t mods, void* user) {
    if (user == nullptr) return 0;
    const auto* slot = slot_of<Key>(user);
    if (!slot->fn) return 0;
    const KeyPress press{key, scancode, action, mods};
    return guarded(*slot->log, "a key handler", false, [&] { return slot->fn(press); }) ? 1 : 0;
}
void focus_trampoline(KelvaneHost*, int32_t, int32_t focused, void* user) {
    run<Focus>(user, "a focus handler", focused != 0);
}
void drop_trampoline(KelvaneHost*, int32_t, const DropInfo* drop, void* user) {
    // A negative count, or a positive count with no path array, is dropped before the span is
    // made; a count of 0 gives an empty span.
    if (drop == nullptr || drop->count < 0 || (drop->count > 0 && drop->paths == nullptr)) return;
    run<Drop>(user, "a drop handler", std::span<const char* const>(drop->paths, static_cast<size_t>(drop->count)));
}
void context_reset_trampoline(int32_t, void* user) {
    run<Reset>(user, "a context reset handler");
}

}  // namespace

CallbackTable::~CallbackTable() = default;

// The slot goes to the host as a Slot* made void*, which slot_of expects. The unique_ptr keeps
// that address stable when slots_ grows.
template <class Fn, class Register>
bool CallbackTable::keep(Fn fn, Register&& register_with_host, std::function<void()> withdraw) {
    auto slot = std::make_unique<TypedSlot<Fn>>(std::move(fn));
    slot->log = &log_;
    slot->withdraw = std::move(withdraw);
    // When registration fails, the slot is freed on return and never stored, so the table keeps
    // only what the host holds.
    if (!register_with_host(static_cast<Slot*>(slot.get()))) return false;
    slots_.push_back(std::move(slot));
    return true;
}

bool CallbackTable::on_click(WidgetHandle widget, std::function<void()> fn) {
    if (widget == kNoWidget) return false;
    return keep(std::move(fn), [&](void* user) { return host_.set_click_callback(widget, click_trampoline, user); });
}
bool CallbackTable::on_value(WidgetHandle widget, std::function<void(float)> fn) {
    if (widget == kNoWidget) return false;
    return keep(std::move(fn), [&](void* user) { return host_.set_value_callback(widget, value_trampoline, user); });
}
bool CallbackTable::on_toggle(WidgetHandle widget, std::function<void(bool)> fn) {
    if (widget == kNoWidget) return false;
    return keep(std::move(fn), [&](void* user) { return host_.set_toggle_callback(widget, toggle_trampoline, user); });
}
bool CallbackTable::on_text(WidgetHandle widget, std::function<void(std::string_view)> fn) {
    if (widget == kNoWidget) return false;
    return keep(std::move(fn), [&](void* user) { return host_.set_text_callback(widget, text_trampoline, user); });
}
bool CallbackTable::on_select(WidgetHandle widget, std::function<void(int32_t)> fn) {
    if (widget == kNoWidget) return false;
    return keep(std::move(fn), [&](void* user) { return host_.set_select_callback(widget, select_trampoline, user); });
}
bool CallbackTable::on_activate(WidgetHandle widget, std::function<void(int32_t)> fn) {
    if (widget == kNoWidget) return false;
    return keep(std::move(fn),
                [&](void* user) { return host_.set_activate_callback(widget, activate_trampoline, user); });
}
bool CallbackTable::on_draw(WidgetHandle widget, std::function<void(const CanvasInfo&)> fn) {
    if (widget == kNoWidget) return false;
    return keep(std::move(fn), [&](void* user) { return host_.set_draw_callback(widget, draw_trampoline, user); });
}
bool CallbackTable::on_canvas_event(WidgetHandle widget, std::function<void(const void*)> fn) {
    if (widget == kNoWidget) return false;
    return keep(std::move(fn),
                [&](void* user) { return host_.set_canvas_event_callback(widget, canvas_event_trampoline, user); });
}

bool CallbackTable::on_key(int32_t panel_id, std::function<bool(const KeyPress&)> fn) {
    // The withdraw closure copies host_ and panel_id, so it stays usable after this call. Passing
    // null entries unsets the handler.
    return keep(
        std::move(fn), [&](void* user) { return host_.set_panel_key_handler(panel_id, key_trampoline, user); },
        [host = host_, panel_id] { host.set_panel_key_handler(panel_id, nullptr, nullptr); });
}
bool CallbackTable::on_focus(int32_t panel_id, std::function<void(bool)> fn) {
    return keep(
        std::move(fn), [&](void* user) { return host_.set_panel_focus_handler(panel_id, focus_trampoline, user); },
        [host = host_, panel_id] { host.set_panel_focus_handler(panel_id, nullptr, nullptr); });
}
bool CallbackTable::on_drop(int32_t panel_id, std::function<void(std::span<const char* const>)> fn) {
    return keep(
        std::move(fn), [&](void* user) { return host_.set_panel_drop_handler(panel_id, drop_trampoline, user); },
        [host = host_, panel_id] { host.set_panel_drop_handler(panel_id, nullptr, nullptr); });
}
bool CallbackTable::on_context_reset(int32_t panel_id, std::function<void()> fn) {
    return keep(
        std::move(fn),
        [&](void* user) { return host_.set_panel_context_reset_handler(panel_id, context_reset_trampoline, user); },
        [host = host_, panel_id] { host.set_panel_context_reset_handler(panel_id, nullptr, nullptr); });
}

void CallbackTable::withdraw_panel_handlers() {
    // Each entry is unset before its closure goes, so the host never holds a
    // pointer to a dropped slot.
    for (auto it = slots_.begin(); it != slots_.end();) {
        if ((*it)->withdraw) {
            (*it)->withdraw();
            // erase returns the next element, so nothing is skipped; widget slots, which have no
            // withdraw, are left in place.
            it = slots_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace kelvane
