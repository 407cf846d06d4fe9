#pragma once
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devhost/base/key_chord.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

class CommandRegistry;
class Host;
class PanelRegistry;
class PluginCalls;
class Screen;
class WidgetTree;
struct Widget;
enum class WidgetKind;

struct ActionResult {
    bool ok = true;
    std::string error;  // why the action could not be done
    std::string note;   // what it led to, for messages (e.g. "ran probe.ping")
    explicit operator bool() const { return ok; }
    static ActionResult fail(std::string why) { return ActionResult{false, std::move(why), {}}; }
};

// What a person does to the plug-ins' panels and dialogs. Every action works
// only on what the user can see (a widget shown in an open panel or a shown
// dialog) and calls the plug-in's callbacks the way the terminal would; an
// action that cannot be done returns a failed result and calls nothing.
class UserActions {
public:
    UserActions(Screen& screen, PanelRegistry& panels, WidgetTree& widgets, PluginCalls& calls,
                const CommandRegistry& commands)
        : screen_(screen), panels_(panels), widgets_(widgets), calls_(calls), commands_(commands) {}
    // On the host's own screen, panels and plug-in calls.
    explicit UserActions(Host& host);

    ActionResult click(WidgetHandle widget);                               // button, clickable box (a checkbox toggles)
    ActionResult type_text(WidgetHandle input, std::string_view text);     // appends; one change per character
    ActionResult replace_text(WidgetHandle input, std::string_view text);  // one change
    ActionResult select(WidgetHandle list_or_dropdown, int32_t index);
    ActionResult activate(WidgetHandle list, int32_t index);  // selects first when needed
    ActionResult toggle(WidgetHandle checkbox);
    ActionResult slide(WidgetHandle slider, float value);  // clamped to the range, snapped to the step
    ActionResult focus(WidgetHandle widget);
    ActionResult focus_panel(int32_t panel);
    // A key on a panel: its key handler first; a key it leaves goes to the
    // focused widget (Tab moves focus, Enter/Space press, Up/Down select,
    // Backspace erases), then to the command bound to the chord.
    ActionResult press_key(int32_t panel, int32_t key, int32_t mods = 0, int32_t action = kKeyPress,
                           int32_t scancode = 0);
    ActionResult press_chord(int32_t panel, std::string_view chord);
    ActionResult close_panel(int32_t panel);
    ActionResult close_dialog(int32_t dialog);
    ActionResult drop_files(int32_t panel, const std::vector<std::string>& paths);

private:
    Widget* usable(WidgetHandle handle, std::initializer_list<WidgetKind> kinds, std::string* error);
    void take_focus(WidgetHandle handle);
    // take_focus, then `usable` again: the focus handlers it runs may have
    // removed or hidden the widget.
    Widget* focus_then_usable(WidgetHandle handle, std::initializer_list<WidgetKind> kinds, std::string* error);
    ActionResult set_text_and_notify(WidgetHandle input, std::string text);
    // What the focused widget does with a key the plug-in left; nothing when it takes no such key.
    std::optional<ActionResult> widget_key(int32_t panel, int32_t key, int32_t mods);
    ActionResult move_focus(int32_t panel, bool backwards);

    Screen& screen_;
    PanelRegistry& panels_;
    WidgetTree& widgets_;
    PluginCalls& calls_;
    const CommandRegistry& commands_;
};

}  // namespace kelvane::devhost
