#pragma once
// The search state of one player panel: the chosen provider, the query being
// typed, the filters, the results of the last search and a small state machine
// that the panel draws. Every search it starts carries its generation, and only
// the answer to the latest one is applied. Host thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "rivulo/model/search_result.h"
#include "rivulo/search/search_error.h"
#include "rivulo/search/search_page.h"

namespace kelvane::plugin::rivulo {

class SearchService;

enum class SearchState : uint8_t {
    closed = 0,     // search mode is not open in the panel
    idle = 1,       // open, nothing shown
    searching = 2,  // a search is running
    results = 3,    // the last search's answer is shown (possibly empty)
    error = 4,      // the last search failed
};

class SearchModel {
public:
    // `service` may be null: nothing can then be submitted.
    SearchModel(SearchService* service, uint64_t session_id);

    void open();
    void close();
    void set_query(std::string text);
    bool query_changed() const;
    void submit();
    void set_provider(ProviderKind kind);
    // On to the next kind with a provider registered; false when there is
    // none other than the one searched now (nothing changes then).
    bool cycle_provider();
    void toggle_live_only();
    void toggle_library_only();
    void on_results(SearchPage page, uint64_t generation);
    void on_error(SearchError error, uint64_t generation);
    // The result at `selection`, or null when it is outside the list.
    const SearchResult* selected_result() const;

    SearchService* service = nullptr;  // not owned
    uint64_t session_id = 0;
    uint64_t generation = 0;
    SearchState state = SearchState::closed;
    ProviderKind provider = ProviderKind::youtube;
    std::string query;
    std::string last_query;
    std::vector<SearchResult> results;
    int32_t selection = 0;  // the panel writes it, clamped into the list
    bool live_only = false;
    bool library_only = false;
    SearchError last_error;

private:
    void abandon_running_search();
    void switch_provider(ProviderKind kind);
};

}  // namespace kelvane::plugin::rivulo
