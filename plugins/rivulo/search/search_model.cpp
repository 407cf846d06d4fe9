#include "rivulo/search/search_model.h"

#include <utility>

#include "rivulo/search/provider_kind_names.h"
#include "rivulo/search/search_request.h"
#include "rivulo/search/search_service.h"

namespace kelvane::plugin::rivulo {

SearchModel::SearchModel(SearchService* search_service, uint64_t session)
    : service(search_service), session_id(session) {}

// The abandoned search's completion still arrives, with a generation that is
// no longer current, and is dropped.
void SearchModel::abandon_running_search() {
    if (state == SearchState::searching && service != nullptr) {
        service->cancel(session_id, generation);
        ++generation;
    }
}

void SearchModel::open() {
    // The error state is never reshown; results kept while closed are.
    if (state == SearchState::closed) state = results.empty() ? SearchState::idle : SearchState::results;
}

void SearchModel::close() {
    abandon_running_search();
    state = SearchState::closed;
}

void SearchModel::set_query(std::string text) {
    query = std::move(text);
}

bool SearchModel::query_changed() const {
    return query != last_query;
}

void SearchModel::submit() {
    if (service == nullptr || query.empty()) return;
    if (state == SearchState::searching) service->cancel(session_id, generation);
    ++generation;
    results.clear();
    selection = 0;
    last_query = query;
    service->start(provider, SearchRequest{provider, query, live_only, library_only}, std::string(), session_id,
                   generation);
    state = SearchState::searching;
}

void SearchModel::switch_provider(ProviderKind kind) {
    provider = kind;
    results.clear();
    last_query.clear();  // the same text submitted again counts as changed
    selection = 0;
    abandon_running_search();
    if (state != SearchState::closed) state = SearchState::idle;
}

void SearchModel::set_provider(ProviderKind kind) {
    if (kind != provider) switch_provider(kind);
}

bool SearchModel::cycle_provider() {
    // Four steps visit every kind; the bound also ends the walk from a kind
    // outside the cycle, which would otherwise never come back to itself.
    ProviderKind next = provider;
    for (int step = 0; step < 4; ++step) {
        next = next_provider_kind(next);
        if (next == provider) return false;
        if (service == nullptr || service->find_provider(next) != nullptr) {
            switch_provider(next);
            return true;
        }
    }
    return false;
}

void SearchModel::toggle_live_only() {
    live_only = !live_only;
    if (state != SearchState::closed && !query.empty()) submit();
}

void SearchModel::toggle_library_only() {
    library_only = !library_only;
    if (state != SearchState::closed && !query.empty()) submit();
}

void SearchModel::on_results(SearchPage page, uint64_t answer_generation) {
    if (answer_generation != generation) return;
    results = std::move(page.results);
    selection = 0;
    state = SearchState::results;
}

void SearchModel::on_error(SearchError error, uint64_t answer_generation) {
    if (answer_generation != generation) return;
    last_error = std::move(error);
    state = SearchState::error;
}

const SearchResult* SearchModel::selected_result() const {
    if (selection < 0 || static_cast<size_t>(selection) >= results.size()) return nullptr;
    return &results[static_cast<size_t>(selection)];
}

}  // namespace kelvane::plugin::rivulo
