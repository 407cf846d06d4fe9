/*
 * Simulates a person acting on plug-in panels and widgets. Each action first checks through
 * `usable` that the widget exists, is shown, belongs to a running plug-in and has an accepted
 * kind. It then moves the keyboard focus, checks again, updates the widget's stored state and runs
 * the plug-in callback through `calls_.dispatch`. Focus changes and callbacks run plug-in code
 * that may remove, hide or rebuild widgets, so widgets are looked up again by handle after each
 * such call instead of keeping pointers. A key goes from press_key to the panel's key handler,
 * then to widget_key for the focused widget, then to the command bound to its chord.
 */
#include "devhost/user/user_actions.h"

#include <algorithm>
#include <cmath>

#include "devhost/core/host.h"
#include "devhost/user/finders.h"

namespace kelvane::devhost {
namespace {

// The kinds that can hold keyboard focus. They are the only widgets that `focus` accepts and the
// only ones that `move_focus` places in Tab order.
bool focusable(WidgetKind k) {
    switch (k) {
        case WidgetKind::button:
        case WidgetKind::clickable_box:
        case WidgetKind::text_input:
        case WidgetKind::text_area:
        case WidgetKind::slider:
        case WidgetKind::checkbox:
        case WidgetKind::dropdown:
        case WidgetKind::list:
            return true;
        default:
            return false;
    }
}

// Number of entries a selection index may range over: the rows for a list, the items for any other
// kind. It is capped at INT32_MAX so the cast cannot wrap when it is compared with an int32_t
// index.
int32_t choice_count(const Widget& w) {
    size_t n = w.kind == WidgetKind::list ? w.list_rows.size() : w.items.size();
    return static_cast<int32_t>(std::min<size_t>(n, INT32_MAX));
}

size_t utf8_length_at(std::string_view s, size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    // Reads the character's byte length from its lead byte: below 0x80 is 1, 110xxxxx is 2,
    // 1110xxxx is 3, 11110xxx is 4. A stray continuation byte or an invalid byte counts as 1, so
    // the caller still advances. The min with the remaining length stops a truncated sequence at
    // the end from reaching past the string, e.g. a three-byte lead as the last byte gives 1. It
    // requires i < s.size().
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    return std::min(n, s.size() - i);
}

}  // namespace

// Wires the actions to the host's screen, panel registry, widget tree, call dispatcher and command
// registry. All of them are held by reference and must outlive this object.
UserActions::UserActions(Host& host)
    : UserActions(host.screen(), host.service<PanelRegistry>(), host.service<WidgetTree>(), host.calls(),
                  host.service<CommandRegistry>()) {}

// Runs four checks in order and writes the first failure into *error, which must be non-null.
// Because of this order, a hidden widget of the wrong kind reports "is not shown". An empty kinds
// list accepts any kind, which `focus` relies on.
Widget* UserActions::usable(WidgetHandle handle, std::initializer_list<WidgetKind> kinds, std::string* error) {
    Widget* w = widgets_.find(handle);
    if (!w) {
        *error = "no widget " + std::to_string(handle);
        return nullptr;
    }
    if (!screen_.widget_shown(handle)) {
        *error = describe_widget(*w) + " is not shown";
        return nullptr;
    }
    // The owner is dereferenced without a null check, so every widget found here is expected to
    // have an owner.
    if (w->owner->state() != PluginState::running) {
        *error = describe_widget(*w) + " belongs to a plug-in that is not running";
        return nullptr;
    }
    if (kinds.size() && std::find(kinds.begin(), kinds.end(), w->kind) == kinds.end()) {
        *error = describe_widget(*w) + " cannot do that";
        return nullptr;
    }
    return w;
}

// Focuses the widget's panel, and the widget itself only when its kind takes keys. It does nothing
// when the widget or its panel is gone. The panel id and focusability are read before
// set_focused_panel, because focus handlers run by that call may free w or p.
void UserActions::take_focus(WidgetHandle handle) {
    const Widget* w = widgets_.find(handle);
    const Panel* p = w ? screen_.panel_of(handle) : nullptr;
    if (!p) return;
    int32_t id = p->id;
    bool takes_keys = focusable(w->kind);
    screen_.set_focused_panel(id);
    // The focus handler may have changed the panel, or removed or hidden the widget.
    Panel* again = panels_.panel(id);
    // The panel is fetched again by id instead of reusing p, and the widget gets focus only if it
    // is still shown.
    if (again && takes_keys && screen_.widget_shown(handle)) again->focused_widget = handle;
}

Widget* UserActions::focus_then_usable(WidgetHandle handle, std::initializer_list<WidgetKind> kinds,
                                       std::string* error) {
    take_focus(handle);
    return usable(handle, kinds, error);
}

ActionResult UserActions::click(WidgetHandle handle) {
    std::string error;
    // A checkbox passes this first check only so that it can be sent on to toggle, which does its
    // own focusing.
    Widget* w = usable(handle, {WidgetKind::button, WidgetKind::clickable_box, WidgetKind::checkbox}, &error);
    if (!w) return ActionResult::fail(error);
    if (w->kind == WidgetKind::checkbox) return toggle(handle);
    // After focusing, only buttons and clickable boxes pass, so a widget that a focus handler
    // rebuilt as another kind fails. A widget with no click callback still succeeds, with a note.
    w = focus_then_usable(handle, {WidgetKind::button, WidgetKind::clickable_box}, &error);
    if (!w) return ActionResult::fail(error);
    if (!w->on_click) return ActionResult{true, {}, "nothing listens to the click"};
    // The callback is copied out before dispatch, so running it never reads through w, which the
    // callback may free.
    auto cb = w->on_click;
    calls_.dispatch(*w->owner, "click callback", [&] { cb.fn(cb.user); });
    return {};
}

// Unlike the other actions, this checks only that the widget exists, not that it is shown or that
// its plug-in is running. The callback gets a local copy of the text, so its C string stays valid
// even if the callback edits or removes the widget.
ActionResult UserActions::set_text_and_notify(WidgetHandle handle, std::string text) {
    Widget* w = widgets_.find(handle);
    if (!w) return ActionResult::fail("the input was removed while typing");
    w->text = std::move(text);
    if (w->on_text) {
        auto cb = w->on_text;
        std::string copy = w->text;
        calls_.dispatch(*w->owner, "text callback", [&] { cb.fn(copy.c_str(), cb.user); });
    }
    return {};
}

// Appends one UTF-8 character at a time and notifies after each, like separate keystrokes. For
// example, "hé" makes two callbacks, with "h" and then "hé". Focus is taken once, before the loop.
ActionResult UserActions::type_text(WidgetHandle handle, std::string_view text) {
    std::string error;
    if (!usable(handle, {WidgetKind::text_input, WidgetKind::text_area}, &error)) return ActionResult::fail(error);
    take_focus(handle);
    for (size_t i = 0; i < text.size();) {
        size_t n = utf8_length_at(text, i);
        std::string_view ch = text.substr(i, n);
        i += n;
        // Each character's callback may have removed or hidden the input.
        Widget* w = usable(handle, {WidgetKind::text_input, WidgetKind::text_area}, &error);
        if (!w) return ActionResult::fail(error);
        // A one-line input takes no line breaks.
        if (w->kind == WidgetKind::text_input && (ch == "\n" || ch == "\r")) continue;
        // The text is rebuilt from the widget's current text each time, so changes a callback made
        // to the text are kept and appended to.
        if (ActionResult r = set_text_and_notify(handle, w->text + std::string(ch)); !r) return r;
    }
    return {};
}

// Checking before focusing means an unusable input fails without moving focus. Checking again
// after focusing catches an input hidden by a focus handler. The whole text arrives in a single
// callback.
ActionResult UserActions::replace_text(WidgetHandle handle, std::string_view text) {
    std::string error;
    if (!usable(handle, {WidgetKind::text_input, WidgetKind::text_area}, &error)) return ActionResult::fail(error);
    if (!focus_then_usable(handle, {WidgetKind::text_input, WidgetKind::text_area}, &error)) {
        return ActionResult::fail(error);
    }
    return set_text_and_notify(handle, std::string(text));
}

ActionResult UserActions::select(WidgetHandle handle, int32_t index) {
    std::string error;
    Widget* w = usable(handle, {WidgetKind::list, WidgetKind::dropdown}, &error);
    if (!w) return ActionResult::fail(error);
    // The range is checked before focusing, so a bad index moves no focus. For example, a dropdown
    // with 3 items accepts 0 to 2, and 3 fails with "(it has 3)".
    if (index < 0 || index >= choice_count(*w)) {
        return ActionResult::fail(describe_widget(*w) + " has no entry " + std::to_string(index) + " (it has " +
                                  std::to_string(choice_count(*w)) + ")");
    }
    w = focus_then_usable(handle, {WidgetKind::list, WidgetKind::dropdown}, &error);
    if (!w) return ActionResult::fail(error);
    (w->kind == WidgetKind::list ? w->list_selection : w->selected_index) = index;
    if (w->on_select) {
        auto cb = w->on_select;
        calls_.dispatch(*w->owner, "select callback", [&] { cb.fn(index, 0, cb.user); });
    }
    return {};
}

// If the row is not yet selected, select does the range check, the focusing and the select
// callback, and the activate callback runs afterwards. If the select callback removed the list,
// this still succeeds, with a note, and does not activate.
ActionResult UserActions::activate(WidgetHandle handle, int32_t index) {
    std::string error;
    Widget* w = usable(handle, {WidgetKind::list}, &error);
    if (!w) return ActionResult::fail(error);
    if (w->list_selection != index) {
        // Selecting gives the focus; its callback may rebuild or hide the list.
        if (ActionResult r = select(handle, index); !r) return r;
        w = usable(handle, {WidgetKind::list}, &error);
        if (!w) return ActionResult{true, {}, "the list went away on selection"};
    } else {
        // Needed because list_selection holds whatever the plug-in set, e.g. -1, which would match
        // an index of -1.
        if (index < 0 || index >= choice_count(*w)) {
            return ActionResult::fail(describe_widget(*w) + " has no row " + std::to_string(index));
        }
        w = focus_then_usable(handle, {WidgetKind::list}, &error);
        if (!w) return ActionResult::fail(error);
    }
    if (w->on_activate) {
        auto cb = w->on_activate;
        calls_.dispatch(*w->owner, "activate callback", [&] { cb.fn(index, 0, cb.user); });
    }
    return {};
}

ActionResult UserActions::toggle(WidgetHandle handle) {
    std::string error;
    Widget* w = usable(handle, {WidgetKind::checkbox}, &error);
    if (!w) return ActionResult::fail(error);
    w = focus_then_usable(handle, {WidgetKind::checkbox}, &error);
    if (!w) return ActionResult::fail(error);
    // The flip happens after focusing, and the callback gets 1 for checked and 0 for unchecked.
    w->checked = !w->checked;
    int32_t state = w->checked ? 1 : 0;
    if (w->on_toggle) {
        auto cb = w->on_toggle;
        calls_.dispatch(*w->owner, "toggle callback", [&] { cb.fn(state, cb.user); });
    }
    return {};
}

ActionResult UserActions::slide(WidgetHandle handle, float value) {
    std::string error;
    Widget* w = usable(handle, {WidgetKind::slider}, &error);
    if (!w) return ActionResult::fail(error);
    if (!std::isfinite(value)) return ActionResult::fail("not a number");
    // Snaps to the nearest step counted from min, then clamps. With min 0, max 10 and step 3, the
    // value 10 snaps to 9, while 11 snaps to 12 and is clamped to 10. Clamping is skipped when min
    // > max, because std::clamp requires lo <= hi.
    if (w->step > 0) value = w->min + std::round((value - w->min) / w->step) * w->step;
    if (w->min <= w->max) value = std::clamp(value, w->min, w->max);
    w = focus_then_usable(handle, {WidgetKind::slider}, &error);
    if (!w) return ActionResult::fail(error);
    w->value = value;
    if (w->on_value) {
        auto cb = w->on_value;
        calls_.dispatch(*w->owner, "value callback", [&] { cb.fn(value, cb.user); });
    }
    return {};
}

ActionResult UserActions::focus(WidgetHandle handle) {
    std::string error;
    Widget* w = usable(handle, {}, &error);
    if (!w) return ActionResult::fail(error);
    // Any kind passes `usable` here, so keyboard focusability is tested separately.
    if (!focusable(w->kind)) return ActionResult::fail(describe_widget(*w) + " cannot take the keyboard focus");
    take_focus(handle);
    return {};
}

// Focuses only the panel, not a widget, and fails for a closed panel.
ActionResult UserActions::focus_panel(int32_t panel) {
    const Panel* p = panels_.panel(panel);
    if (!p || !p->open) return ActionResult::fail("no open panel " + std::to_string(panel));
    screen_.set_focused_panel(panel);
    return {};
}

// Builds the Tab order from the subtree walk, keeping shown focusable widgets, and steps with
// wraparound. If the current focus is not in that order, forward goes to the first widget and
// backward to the last. It sets focused_widget directly, without calling set_focused_panel.
ActionResult UserActions::move_focus(int32_t panel, bool backwards) {
    Panel* p = panels_.panel(panel);
    if (!p) return ActionResult::fail("the panel went away");
    std::vector<WidgetHandle> order;
    for (WidgetHandle h : widgets_.subtree(p->root)) {
        const Widget* w = widgets_.find(h);
        if (w && focusable(w->kind) && screen_.widget_shown(h)) order.push_back(h);
    }
    if (order.empty()) return ActionResult{true, {}, "nothing can take the focus"};
    auto it = std::find(order.begin(), order.end(), p->focused_widget);
    // Adding size-1 before the modulo steps back without going below zero. With 4 widgets,
    // backward from 0 gives (0+3)%4 = 3, and forward from 3 gives 4%4 = 0.
    size_t at = it == order.end() ? (backwards ? order.size() - 1 : 0)
                                  : (backwards ? (static_cast<size_t>(it - order.begin()) + order.size() - 1)
                                               : static_cast<size_t>(it - order.begin()) + 1) %
                                        order.size();
    p->focused_widget = order[at];
    const Widget* focused = widgets_.find(order[at]);  // listed above only when found
    return ActionResult{true, {}, "focus moved to " + (focused ? describe_widget(*focused) : std::string("?"))};
}

// Tab and Shift+Tab move focus regardless of which widget is focused. Other keys count only with
// no modifiers apart from Caps Lock and Num Lock, and only for a shown focused widget. nullopt
// tells press_key the key was not taken.
std::optional<ActionResult> UserActions::widget_key(int32_t panel, int32_t key, int32_t mods) {
    const Panel* p = panels_.panel(panel);
    int32_t plain = mods & ~(kModCapsLock | kModNumLock);
    if (key == kKeyTab && (plain == 0 || plain == kModShift)) return move_focus(panel, plain == kModShift);
    const Widget* w = p ? widgets_.find(p->focused_widget) : nullptr;
    if (!w || !screen_.widget_shown(w->handle) || plain != 0) return std::nullopt;
    WidgetHandle h = w->handle;
    switch (w->kind) {
        case WidgetKind::button:
        case WidgetKind::clickable_box:
            if (key == kKeyEnter || key == kKeySpace) return click(h);
            break;
        case WidgetKind::checkbox:
            if (key == kKeySpace) return toggle(h);
            break;
        case WidgetKind::list:
        case WidgetKind::dropdown: {
            int32_t current = w->kind == WidgetKind::list ? w->list_selection : w->selected_index;
            if (key == kKeyDown || key == kKeyUp) {
                // The plug-in may have set any selection, even one at the ends of the int range.
                int64_t step = key == kKeyDown ? 1 : -1;
                // Computed in 64 bits and clamped to 0..count-1, so stepping from either end of
                // the int32 range cannot overflow. A selection of -1 with Down gives 0, and 7 in a
                // 3-row list with Up gives 2.
                auto next = static_cast<int32_t>(
                    std::clamp<int64_t>(int64_t{current} + step, 0, std::max(choice_count(*w) - 1, 0)));
                // For an empty list the clamp yields 0, but no row is selected and the selection
                // is reported unchanged.
                if (choice_count(*w) == 0 || next == current) return ActionResult{true, {}, "selection unchanged"};
                return select(h, next);
            }
            // Enter activates the current row only for a list whose selection is non-negative. A
            // dropdown lets Enter fall through.
            if (key == kKeyEnter && w->kind == WidgetKind::list && current >= 0) return activate(h, current);
            break;
        }
        case WidgetKind::text_input:
        case WidgetKind::text_area:
            if (key == kKeyBackspace) {
                std::string text = w->text;
                if (text.empty()) return ActionResult{true, {}, "nothing to erase"};
                size_t cut = text.size() - 1;
                while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
                text.resize(cut);
                return set_text_and_notify(h, std::move(text));
            }
            // Sends the line break through type_text so it gets the same checks and callback. A
            // one-line input lets Enter fall through.
            if (key == kKeyEnter && w->kind == WidgetKind::text_area) return type_text(h, "\n");
            break;
        default:
            break;
    }
    return std::nullopt;
}

// Validates the panel and its plug-in, focuses the panel and offers the raw key to the plug-in's
// key handler. Only for a press or a repeat does it then try widget_key and finally a command
// chord. A release reaches only the handler.
ActionResult UserActions::press_key(int32_t panel, int32_t key, int32_t mods, int32_t action, int32_t scancode) {
    Panel* p = panels_.panel(panel);
    if (!p || !p->open) return ActionResult::fail("no open panel " + std::to_string(panel));
    if (p->owner->state() != PluginState::running) return ActionResult::fail("its plug-in is not running");
    screen_.set_focused_panel(panel);
    // Fetched again because focus handlers run by set_focused_panel may have closed or removed the
    // panel.
    p = panels_.panel(panel);
    if (p && p->open && p->key_handler) {
        auto handler = p->key_handler;
        // The handler and owner are copied so that the dispatched lambda never reads through p.
        Plugin* owner = p->owner;
        int32_t consumed = 0;
        calls_.dispatch(*owner, "key handler", [&] {
            consumed = handler.fn(owner->host_object(), panel, key, scancode, action, mods, handler.user);
        });
        if (consumed) return ActionResult{true, {}, "consumed by the plug-in"};
    }
    if (action != kKeyPress && action != kKeyRepeat) return ActionResult{true, {}, "not used"};
    // If the key handler removed the panel, widget handling is skipped and the key goes straight
    // to command chords.
    if (panels_.panel(panel)) {
        if (auto r = widget_key(panel, key, mods)) return *r;
    }
    // Lock modifiers are stripped so that Caps Lock or Num Lock does not stop a chord from
    // matching. The chord is formatted as text and looked up by that text.
    KeyChord chord{mods & ~(kModCapsLock | kModNumLock), key};
    if (const Command* c = commands_.find_by_chord(format_key_chord(chord))) {
        // The id is copied so the note does not read through c after the command has run.
        std::string id = c->id;
        calls_.run_command(id);
        return ActionResult{true, {}, "ran " + id};
    }
    return ActionResult{true, {}, "not used"};
}

// Sends a textual chord as a press with its default action and scancode. Text that cannot be
// parsed fails without touching the panel.
ActionResult UserActions::press_chord(int32_t panel, std::string_view chord) {
    auto parsed = parse_key_chord(chord);
    if (!parsed) return ActionResult::fail("cannot read the key " + std::string(chord));
    return press_key(panel, parsed->key, parsed->mods);
}

ActionResult UserActions::close_panel(int32_t panel) {
    if (!screen_.close_panel(panel)) return ActionResult::fail("no open panel " + std::to_string(panel));
    return {};
}

ActionResult UserActions::close_dialog(int32_t dialog) {
    if (!screen_.close_dialog(dialog)) return ActionResult::fail("no open dialog " + std::to_string(dialog));
    return {};
}

// Unlike the other panel actions, this does not focus the panel first.
ActionResult UserActions::drop_files(int32_t panel, const std::vector<std::string>& paths) {
    Panel* p = panels_.panel(panel);
    if (!p || !p->open) return ActionResult::fail("no open panel " + std::to_string(panel));
    if (!p->drop_handler) return ActionResult::fail("panel " + std::to_string(panel) + " takes no file drops");
    if (p->owner->state() != PluginState::running) return ActionResult::fail("its plug-in is not running");
    std::vector<const char*> pointers;
    for (const std::string& s : paths) pointers.push_back(s.c_str());
    // DropInfo points into the local pointer array and the caller's strings, so it is valid only
    // during this call.
    DropInfo drop{static_cast<int32_t>(pointers.size()), pointers.data()};
    auto handler = p->drop_handler;
    Plugin* owner = p->owner;
    calls_.dispatch(*owner, "drop handler", [&] { handler.fn(owner->host_object(), panel, &drop, handler.user); });
    return {};
}

}  // namespace kelvane::devhost
