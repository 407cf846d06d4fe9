#pragma once
// The panel's search: the bar in its header (the query, the provider, the
// Live Only and Library filters, and the music-streaming login while the
// chosen provider needs one) and the search page with the results. Typing,
// choosing a provider or a filter, Slash and Ctrl+K switch to the search
// view; Escape, or playing a result, returns to the view before it.
#include <cstdint>
#include <vector>

#include "plugin_support/logger.h"
#include "plugin_support/panel/callback_table.h"
#include "plugin_support/panel/key_map.h"
#include "rivulo/panel/panel_keys.h"
#include "rivulo/panel/panel_playback.h"
#include "rivulo/panel/panel_shared.h"

namespace kelvane::plugin::rivulo {

class SearchArea {
public:
    SearchArea(const Logger& log, PanelShared& shared, PanelPlayback& playback);
    SearchArea(const SearchArea&) = delete;
    SearchArea& operator=(const SearchArea&) = delete;

    // The header column with the bar; the results page, appended to the
    // pages' stack. Each with its widgets' callbacks.
    WidgetHandle build_bar();
    WidgetHandle build_page(WidgetHandle stack);
    void show(const PlayerView& shown);
    void show_results(const PlayerListView& results);

    void open();
    // False when search was not open (nothing changes then).
    bool close();
    // Enter: a new search, or the selected result played once it is listed.
    void submit_or_play();
    void play_selected_result();
    void connect_spotify();

    // Slash, Ctrl+K and Enter in the input, in every view.
    KeyOutcome any_view_key(const KeyPress& press, const KeyFocus& focused);
    // The search view's keys; any other is left to the host.
    KeyOutcome search_view_key(const KeyPress& press, const KeyFocus& focused);

    bool input_focused() const { return shared_.is_focused(input_); }
    bool results_focused() const { return shared_.is_focused(results_.list); }
    bool control_focused() const;
    WidgetHandle input() const { return input_; }
    WidgetHandle results_list() const { return results_.list; }

private:
    void install_bar_callbacks();
    // `edit` changes the search model: only a user's change does, and it switches to the search view.
    template <class Edit>
    void user_edit(Edit edit);

    PanelShared& shared_;
    PanelPlayback& playback_;
    CallbackTable callbacks_;
    // The provider behind each of the dropdown's entries.
    std::vector<ProviderKind> dropdown_kinds_;
    WidgetHandle input_ = 0, provider_dropdown_ = 0, live_only_checkbox_ = 0, library_checkbox_ = 0, spotify_row_ = 0,
                 spotify_status_label_ = 0, connect_button_ = 0;
    ListPage results_;
};

}  // namespace kelvane::plugin::rivulo
