#pragma once
// The panel's keys, asked area by area: the search's keys of every view, the
// search view's own (which then has the last word), the list views' moves
// between the sidebar and the pages, the transport, and last the volume and
// seeking arrows. Which widget has the focus is read once per key.
#include <cstdint>

#include "plugin_support/panel/callback_table.h"
#include "rivulo/panel/list_pages.h"
#include "rivulo/panel/panel_keys.h"
#include "rivulo/panel/panel_shared.h"
#include "rivulo/panel/provider_sidebar.h"
#include "rivulo/panel/search_area.h"
#include "rivulo/panel/transport_bar.h"

namespace kelvane::plugin::rivulo {

class KeyRouter {
public:
    KeyRouter(PanelShared& shared, ProviderSidebar& sidebar, SearchArea& search, ListPages& lists,
              TransportBar& transport)
        : shared_(shared), sidebar_(sidebar), search_(search), lists_(lists), transport_(transport) {}
    KeyRouter(const KeyRouter&) = delete;
    KeyRouter& operator=(const KeyRouter&) = delete;

    // True when an area used the key; false leaves it to the host.
    bool handle(const KeyPress& press);

private:
    KeyFocus key_focus() const;
    KeyOutcome list_view_key(const KeyPress& press, const KeyFocus& focused);
    KeyOutcome escape_list_view(const KeyFocus& focused);
    KeyOutcome tab_list_view(const KeyFocus& focused);
    KeyOutcome activate_focused_row(const KeyFocus& focused);
    KeyOutcome add_to_queue_key(const KeyFocus& focused);

    PanelShared& shared_;
    ProviderSidebar& sidebar_;
    SearchArea& search_;
    ListPages& lists_;
    TransportBar& transport_;
};

}  // namespace kelvane::plugin::rivulo
