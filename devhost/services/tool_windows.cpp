/*
 * Holds the tool windows of all plug-ins and acts out what a user does to them. move_slider finds
 * the window and the slider, checks that the window is on screen, snaps the value to the slider's
 * step, clamps it to the range, stores it, and then hands key and value text to the plug-in's
 * change callback through the service context. close_by_user only marks a window closed, so its
 * record stays until the plug-in destroys it. describe and dump turn windows into text lines,
 * formatting numbers with window_value_text.
 */
#include "devhost/services/tool_windows.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "devhost/base/plugin.h"
#include "devhost/base/text_quote.h"
#include "devhost/services/service_context.h"

namespace kelvane::devhost {

// Returns the first slider row with that key; a later slider with the same key is never found.
const WindowItem* ToolWindow::slider(std::string_view key) const {
    for (const WindowItem& item : items) {
        if (item.kind == WindowItemKind::slider && item.key == key) return &item;
    }
    return nullptr;
}

std::string window_value_text(float value) {
    // to_chars ignores the locale; general format with precision 9 is "%.9g".
    char buffer[64];
    // Precision 9 gives enough digits to read a float back unchanged, and 64 characters is far
    // more than that form needs.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
    if (error != std::errc()) return "0";
    return std::string(buffer, end);
}

const ToolWindow* ToolWindows::find_open(std::string_view title) const {
    // found is overwritten on every match, so the last match in records() order is returned, not
    // the first.
    const ToolWindow* found = nullptr;
    for (const ToolWindow* w : windows_.records()) {
        if (w->open && w->title == title) found = w;
    }
    return found;
}

std::vector<std::string> ToolWindows::describe(int32_t id) const {
    std::vector<std::string> out;
    const ToolWindow* w = window(id);
    // An unknown id gives an empty list, the same result as a window with no rows.
    if (!w) return out;
    for (const WindowItem& item : w->items) {
        switch (item.kind) {
            case WindowItemKind::label:
                out.push_back("label " + quote_text(item.text));
                break;
            case WindowItemKind::separator:
                out.push_back("separator");
                break;
            case WindowItemKind::slider:
                out.push_back("slider " + item.key + " " + quote_text(item.label) + " " +
                              window_value_text(item.value) + " [" + window_value_text(item.min) + ", " +
                              window_value_text(item.max) + "] step " + window_value_text(item.step));
                break;
        }
    }
    return out;
}

bool ToolWindows::move_slider(int32_t id, std::string_view key, float value, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    ToolWindow* w = window(id);
    if (!w) return fail("no tool window " + std::to_string(id));
    // A window that is closed, or that was never shown, cannot have its slider moved.
    if (!w->on_screen()) return fail("tool window " + std::to_string(id) + " is not on screen");
    auto it = std::find_if(w->items.begin(), w->items.end(), [&](const WindowItem& item) {
        return item.kind == WindowItemKind::slider && item.key == key;
    });
    if (it == w->items.end()) return fail("tool window " + std::to_string(id) + " has no slider " + std::string(key));
    // NaN and infinities are refused here, before the snapping and clamping arithmetic.
    if (!std::isfinite(value)) return fail("not a number");
    // Snaps to the nearest step counted from min: with min 0, step 0.25 and value 0.6, round(2.4)
    // is 2, which gives 0.5.
    if (it->step > 0) value = it->min + std::round((value - it->min) / it->step) * it->step;
    // std::clamp requires its lower bound not to be above its upper one, so a slider whose min is
    // above its max gets no clamping.
    if (it->min <= it->max) value = std::clamp(value, it->min, it->max);
    it->value = value;
    if (!w->on_change) return true;
    // Copied: the callback may destroy the window.
    auto callback = w->on_change;
    // The key, the value text and the owner are taken out now, because the callback may destroy
    // the window and leave w and it dangling.
    std::string key_text = it->key;
    std::string value_text = window_value_text(value);
    Plugin& owner = *w->owner;
    context_->call_plugin(owner, "window change callback",
                          [&] { callback.fn(owner.host_object(), id, key_text.c_str(), value_text.c_str()); });
    return true;
}

bool ToolWindows::close_by_user(int32_t id, std::string* error) {
    ToolWindow* w = window(id);
    if (!w || !w->open) {
        if (error) *error = "no open tool window " + std::to_string(id);
        return false;
    }
    // Only open changes, so on_screen and find_open now skip the window; destroying or filling it
    // later still finds the record.
    w->open = false;
    return true;
}

std::vector<std::string> ToolWindows::dump() const {
    std::vector<std::string> out;
    for (const ToolWindow* w : windows_.records()) {
        out.push_back("window " + std::to_string(w->id) + " " + quote_text(w->title) + " " + w->owner->name() + " " +
                      std::to_string(w->width) + "x" + std::to_string(w->height) +
                      (w->open ? (w->shown ? " shown" : " not shown") : " closed") + " " +
                      std::to_string(w->items.size()) + " rows");
    }
    return out;
}

}  // namespace kelvane::devhost
