#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devhost/services/service.h"
#include "devhost/services/surface.h"
#include "devhost/services/widget_tree.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

class ServiceContext;

enum class WindowItemKind : uint8_t { label, separator, slider };

// One row of a tool window, top to bottom in the order the plug-in added them.
struct WindowItem {
    WindowItemKind kind = WindowItemKind::label;
    std::string text;  // a label's text
    // Sliders:
    std::string key;
    std::string label;
    float value = 0.0f, min = 0.0f, max = 1.0f, step = 0.0f;
};

// A small floating window a plug-in fills with labels, separators and sliders
// (no widget tree); a slider the user moves reaches the window's change
// callback as its key and the new value in text.
struct ToolWindow : Surface {
    int32_t width = 0, height = 0, flags = 0;
    bool shown = false;
    int show_count = 0;
    std::vector<WindowItem> items;
    Registered<WindowChangeCallback> on_change;  // the user pointer is kept, never handed back

    bool on_screen() const { return open && shown; }
    const WindowItem* slider(std::string_view key) const;
};

// Tool windows by id (counted from 0, like panels and dialogs). A window the
// user closed stays until its plug-in destroys it; destroying it then is
// harmless, and so is adding to it (the plug-in cannot know it was closed).
class ToolWindows : public Service {
public:
    SurfaceTable<ToolWindow>& table() { return windows_; }
    ToolWindow* window(int32_t id) { return windows_.find(id); }
    const ToolWindow* window(int32_t id) const { return windows_.find(id); }
    std::vector<const ToolWindow*> windows() const { return windows_.records(); }
    // The newest window with that title that the user still has open.
    const ToolWindow* find_open(std::string_view title) const;
    // The window's rows, one line each: `label "Bloom"`, `separator`,
    // `slider u_mix "mix" 0.25 [0, 1] step 0.01`.
    std::vector<std::string> describe(int32_t id) const;

    // What the user does. A slider's value is snapped to its step and kept in
    // its range, like a widget slider's; the callback gets it as "%.9g" text.
    // False with the reason when the window or slider cannot be used.
    [[nodiscard]] bool move_slider(int32_t id, std::string_view key, float value, std::string* error = nullptr);
    [[nodiscard]] bool close_by_user(int32_t id, std::string* error = nullptr);

    // ---- Service ----
    const char* name() const override { return "tool windows"; }
    void start(ServiceContext& context) override { context_ = &context; }
    void forget(Plugin& plugin) override { windows_.remove_owned_by(&plugin); }
    size_t count_owned_by(const Plugin* owner) const override { return windows_.count_owned_by(owner); }
    std::vector<std::string> dump() const override;

private:
    ServiceContext* context_ = nullptr;
    SurfaceTable<ToolWindow> windows_;
};

// The value text a window change callback receives: "%.9g" in the C locale.
std::string window_value_text(float value);

}  // namespace kelvane::devhost
