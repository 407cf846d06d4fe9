/*
 * Wraps nine entries of the korvid host table so that each call is logged into HostSpy::calls and
 * then passed to the entry it replaced. install must run before korvid uses the table: it saves
 * the table it is given into g_real and then overwrites those nine entries with the wrappers. The
 * log and refuse_panels are static and shared by every test, so reset clears both. widget_writes
 * reads the same log and leaves out the panel calls.
 */
#include "korvid/host_spy.h"

#include <string_view>

namespace kelvane::plugin::korvid::testing {

// Each entry is the call name, then its arguments or "-> result", e.g. "set_list_rows 7 2"; it
// grows until a test clears it.
std::vector<std::string> HostSpy::calls;
// While true, create_widget_panel answers -1 and the real host never sees the request.
bool HostSpy::refuse_panels = false;

namespace {

// Holds the entries install replaced; every wrapper forwards through it, so it is empty until
// install has run.
KelvaneHostTable g_real{};

// Log lines show a widget handle as its plain decimal number.
std::string h(WidgetHandle widget) {
    return std::to_string(widget);
}

int32_t create_widget_panel(KelvaneHost* host, const char* placement, float size, const char* title) {
    // A refusal is logged with "refused" in place of an id, because no panel was made.
    if (HostSpy::refuse_panels) {
        HostSpy::calls.push_back("create_widget_panel -> refused");
        return -1;
    }
    // The id is logged after the real call so the line carries the id the host chose, e.g.
    // "create_widget_panel -> 0".
    const int32_t id = g_real.create_widget_panel(host, placement, size, title);
    HostSpy::calls.push_back("create_widget_panel -> " + std::to_string(id));
    return id;
}
void destroy_panel(KelvaneHost* host, int32_t panel) {
    HostSpy::calls.push_back("destroy_panel " + std::to_string(panel));
    g_real.destroy_panel(host, panel);
}
void set_text(KelvaneHost* host, WidgetHandle widget, const char* text) {
    // A null text is logged as "(null)", because a null pointer can't be appended to a
    // std::string; the null is still forwarded unchanged.
    HostSpy::calls.push_back("set_text " + h(widget) + " " + (text ? text : "(null)"));
    g_real.set_text(host, widget, text);
}
void set_items(KelvaneHost* host, WidgetHandle widget, const char* const* items, int32_t count) {
    // Only the count is logged, not the item texts, so "set_items 4 6" is a dropdown handle and
    // six items.
    HostSpy::calls.push_back("set_items " + h(widget) + " " + std::to_string(count));
    g_real.set_items(host, widget, items, count);
}
void set_selected_index(KelvaneHost* host, WidgetHandle widget, int32_t index) {
    HostSpy::calls.push_back("set_selected_index " + h(widget) + " " + std::to_string(index));
    g_real.set_selected_index(host, widget, index);
}
void set_list_rows(KelvaneHost* host, WidgetHandle widget, const ListRow* rows, int32_t count) {
    HostSpy::calls.push_back("set_list_rows " + h(widget) + " " + std::to_string(count));
    g_real.set_list_rows(host, widget, rows, count);
}
void set_list_selection(KelvaneHost* host, WidgetHandle widget, int32_t row) {
    HostSpy::calls.push_back("set_list_selection " + h(widget) + " " + std::to_string(row));
    g_real.set_list_selection(host, widget, row);
}
void clear_children(KelvaneHost* host, WidgetHandle widget) {
    HostSpy::calls.push_back("clear_children " + h(widget));
    g_real.clear_children(host, widget);
}
void set_visibility(KelvaneHost* host, WidgetHandle widget, int32_t mode) {
    HostSpy::calls.push_back("set_visibility " + h(widget) + " " + std::to_string(mode));
    g_real.set_visibility(host, widget, mode);
}

}  // namespace

// Entries not set here keep what the host gave and are never logged.
void HostSpy::install(KelvaneHostTable& t) {
    g_real = t;
    t.create_widget_panel = create_widget_panel;
    t.destroy_panel = destroy_panel;
    t.set_text = set_text;
    t.set_items = set_items;
    t.set_selected_index = set_selected_index;
    t.set_list_rows = set_list_rows;
    t.set_list_selection = set_list_selection;
    t.clear_children = clear_children;
    t.set_visibility = set_visibility;
}

// Clears refuse_panels as well, so a test that refuses panels can't leak that into the next one.
void HostSpy::reset() {
    calls.clear();
    refuse_panels = false;
}

std::vector<std::string> HostSpy::widget_writes() {
    std::vector<std::string> writes;
    for (const std::string& c : calls) {
        // Matches on the name prefix, so every other logged call (text, items, rows, selection,
        // children, visibility) counts as a widget write.
        if (std::string_view(c).starts_with("create_widget_panel") || std::string_view(c).starts_with("destroy_panel"))
            continue;
        writes.push_back(c);
    }
    return writes;
}

}  // namespace kelvane::plugin::korvid::testing
