/*
 * Builds the panel's shared state and its small host-facing helpers, plus the free functions every
 * part uses to build widgets. Each helper goes through the host API with the panel's id, and a
 * zero widget handle counts as no widget and is skipped. add_list_page appends a column to the
 * stack, then a muted label and a styled list into that column, in that order, so the label sits
 * above the list.
 */
#include "rivulo/panel/panel_shared.h"

#include "plugin_support/panel/widget_styles.h"
#include "rivulo/panel/panel_layout.h"
#include "rivulo/search/provider_kind_names.h"
#include "rivulo/search/search_model.h"

namespace kelvane::plugin::rivulo {

PanelShared::PanelShared(HostApi host, HostPanel& host_panel, const PanelServices& borrowed, PanelHooks panel_hooks)
    : host_api(host), panel(host_panel), services(borrowed), hooks(std::move(panel_hooks)) {}

bool PanelShared::is_focused(WidgetHandle widget) const {
    if (widget == 0) return false;
    // A host that gives no answer counts as not focused, the same as an answer of zero.
    return host().is_widget_focused(panel_id(), widget).value_or(0) != 0;
}

void PanelShared::focus(WidgetHandle widget) const {
    if (widget != 0) host().focus_widget(panel_id(), widget);
}

void PanelShared::switch_to_search_view() {
    // The previous view is recorded only on a real change, so opening search while already in
    // search keeps the view that closing should return to.
    if (view != PanelView::search) {
        previous_view = view;
        view = PanelView::search;
    }
    // The search model is opened on every call, even when the view was already search.
    if (services.search_model != nullptr) services.search_model->open();
}

void PanelShared::save_sidebar_state(bool open, ProviderKind kind) const {
    // The kind is handed over as its name; with no hook set nothing is saved.
    if (hooks.save_sidebar_state) hooks.save_sidebar_state(open, provider_kind_name(kind));
}

WidgetHandle add_widget(const HostApi& host, WidgetHandle parent, WidgetHandle child) {
    host.add_child(parent, child);
    return child;
}

WidgetHandle add_list(const HostApi& host, WidgetHandle parent) {
    const WidgetHandle list = host.create_list();
    host.set_list_style(list, panel_layout::kListStyle);
    return add_widget(host, parent, list);
}

ListPage add_list_page(const HostApi& host, WidgetHandle stack, const char* label) {
    ListPage shown;
    shown.page = add_widget(host, stack, host.create_column(panel_layout::kNarrowGap));
    shown.label = add_widget(host, shown.page, host.create_label(label, styles::kLabelMuted));
    shown.list = add_list(host, shown.page);
    return shown;
}

void show_list(WidgetWriter& writer, WidgetHandle list, WidgetHandle label, const PlayerListView& shown) {
    // A zero list handle writes nothing at all, not even the label.
    if (list == 0) return;
    writer.list_rows(list, shown.rows);
    writer.list_selection(list, shown.selection);
    writer.text(label, shown.label);
}

}  // namespace kelvane::plugin::rivulo
