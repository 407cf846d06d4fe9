// The search model's state machine, one row per edge case: each row runs its
// steps on a model wired to a real search service with scripted providers and
// checks state, generation, searches started and results shown.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rivulo/search/search_model.h"
#include "rivulo/search/search_service.h"
#include "tests/rivulo/support/gate.h"
#include "tests/rivulo/support/recording_logger.h"
#include "tests/rivulo/support/scripted_search_provider.h"
#include "tests/rivulo/support/search_waits.h"

namespace {

using namespace kelvane::plugin::rivulo;
using namespace rivulo_testkit;

// Builds a model with session 42 and, unless with_service is false, wires it to a real service.
// The service holds a gated youtube provider and, optionally, a spotify one so that provider
// cycling has a registered kind to find. The model is constructed with no service and has its
// service set afterwards.
struct Harness {
    Harness(bool with_service, bool with_spotify) {
        // Searches of this provider wait at gates, and its shared record keeps the calls readable
        // for the row's checks.
        auto provider = std::make_unique<ScriptedSearchProvider>(ProviderKind::youtube, "Tube", &gates);
        youtube = provider->record();
        service->add_provider(std::move(provider));
        if (with_spotify) {
            service->add_provider(std::make_unique<ScriptedSearchProvider>(ProviderKind::spotify, "Spot", &gates));
        }
        model.service = with_service ? service.get() : nullptr;
    }
    // Gates are opened before the service is destroyed, so no worker is still held at a gate when
    // the service shuts down.
    ~Harness() {
        gates.open_all();
        service.reset();
    }

    // Counts one logged line per accepted start, which is the number of answers that will
    // eventually arrive.
    size_t starts() const { return log.count_starting_with("Search started"); }

    // Lets every search started so far answer and hands the answers to the
    // model, as the plug-in's frame update does.
    void deliver_all() {
        gates.open_all();
        // Only the answers not yet delivered are awaited. For example, after two starts and one
        // earlier delivery, this waits for one more.
        for (auto& completion : take_at_least(*service, starts() - delivered)) {
            ++delivered;
            // The completion's generation is passed along, so the model can drop answers to
            // searches it has since abandoned.
            if (completion.failed) {
                model.on_error(std::move(completion.error), completion.generation);
            } else {
                model.on_results(std::move(completion.page), completion.generation);
            }
        }
    }

    void search(const std::string& text) {
        model.set_query(text);
        model.submit();
    }

    Gates gates;
    RecordingLogger log;
    std::unique_ptr<SearchService> service = std::make_unique<SearchService>(log.logger());
    std::shared_ptr<ProviderRecord> youtube;
    // The session id 42 is checked after every row to show that no step changes it.
    SearchModel model{nullptr, 42};
    size_t delivered = 0;
};

// Builds a page whose results carry only titles, for feeding the model directly.
SearchPage page_of(std::vector<std::string> titles) {
    SearchPage page;
    for (auto& title : titles) {
        SearchResult result;
        result.title = std::move(title);
        page.results.push_back(std::move(result));
    }
    return page;
}

// Each row holds the steps to run and the state, generation, number of starts and result titles
// expected afterwards. The then callback holds extra checks and is skipped when empty.
struct Row {
    const char* name;
    bool with_service;
    bool with_spotify;
    std::function<void(Harness&)> steps;
    SearchState state;
    uint64_t generation;
    size_t starts;
    std::vector<std::string> titles;
    std::function<void(Harness&)> then;  // further checks; may be empty
};

TEST(SearchModel, StateTable) {
    const Row rows[] = {
        {"submit with an empty query starts nothing",
         true,
         false,
         [](Harness& h) {
             h.model.open();
             // An empty query starts nothing and leaves the generation at 0.
             h.model.submit();
         },
         SearchState::idle,
         0,
         0,
         {},
         {}},
        {"submit without a service starts nothing",
         false,
         false,
         [](Harness& h) {
             h.model.open();
             // Without a service, nothing is started and the generation stays at 0, even though
             // the query is set.
             h.search("abc");
         },
         SearchState::idle,
         0,
         0,
         {},
         {}},
        {"a search and its answer",
         true,
         false,
         [](Harness& h) {
             h.model.open();
             h.model.set_query("abc");
             // The query differs from last_query, which is still empty, until a submit records it.
             EXPECT_TRUE(h.model.query_changed());
             h.model.submit();
             // The model enters searching at submit, before any answer exists.
             EXPECT_EQ(h.model.state, SearchState::searching);
             // The gated provider answers with one result titled by the query, so the model shows
             // "abc" at generation 1.
             h.deliver_all();
         },
         SearchState::results,
         1,
         1,
         {"abc"},
         [](Harness& h) {
             EXPECT_EQ(h.model.last_query, "abc");
             EXPECT_FALSE(h.model.query_changed());
             const auto calls = h.youtube->calls();
             ASSERT_EQ(calls.size(), 1u);
             EXPECT_EQ(calls[0].request.kind, ProviderKind::youtube);
             EXPECT_EQ(calls[0].request.query, "abc");
             EXPECT_TRUE(calls[0].page_token.empty());
         }},
        {"two submits in a row apply only the second answer",
         true,
         false,
         [](Harness& h) {
             h.model.open();
             h.search("a");
             // The second submit raises the generation to 2. The answer to generation 1 is then
             // stale and dropped, so only "b" is shown.
             h.search("b");
             h.deliver_all();
         },
         SearchState::results,
         2,
         2,
         {"b"},
         {}},
        {"close while searching; the late answer is ignored; reopening shows idle",
         true,
         false,
         [](Harness& h) {
             h.model.open();
             h.search("abc");
             // Closing raises the generation to 2, so the generation-1 answer delivered next is
             // ignored.
             h.model.close();
             h.deliver_all();
             EXPECT_EQ(h.model.state, SearchState::closed);
         },
         SearchState::closed,
         2,
         1,
         {},
         [](Harness& h) {
             // Reopening after a close shows idle, not the abandoned search.
             h.model.open();
             EXPECT_EQ(h.model.state, SearchState::idle);
         }},
        {"a failed search shows its error; reopening never does",
         true,
         false,
         [](Harness& h) {
             // No provider of this kind is registered, so the service answers with a failure.
             h.model.set_provider(ProviderKind::twitch);
             h.model.open();
             h.search("abc");
             h.deliver_all();
         },
         SearchState::error,
         1,
         1,
         {},
         [](Harness& h) {
             EXPECT_EQ(h.model.last_error.provider, "Twitch");
             EXPECT_EQ(h.model.last_error.message, "No search provider configured for Twitch");
             h.model.close();
             h.model.open();
             EXPECT_EQ(h.model.state, SearchState::idle);
             // Reopening shows idle, but last_error is kept.
             EXPECT_EQ(h.model.last_error.message, "No search provider configured for Twitch");
         }},
        {"submit from the error state searches again",
         true,
         false,
         [](Harness& h) {
             h.model.set_provider(ProviderKind::twitch);
             h.model.open();
             h.search("abc");
             h.deliver_all();
             // Submitting again from the error state with the same query starts a second search at
             // generation 2.
             h.model.submit();
         },
         SearchState::searching,
         2,
         2,
         {},
         {}},
        {"results kept while closed are shown again",
         true,
         false,
         [](Harness& h) {
             h.model.open();
             h.search("abc");
             h.deliver_all();
             h.model.close();
             // The results received before closing are still held, so reopening shows them at the
             // same generation.
             h.model.open();
         },
         SearchState::results,
         1,
         1,
         {"abc"},
         {}},
        {"set_provider with the current kind keeps everything",
         true,
         false,
         [](Harness& h) {
             h.model.open();
             h.search("abc");
             h.deliver_all();
             // Choosing the current kind again raises neither the generation nor clears the query.
             h.model.set_provider(ProviderKind::youtube);
         },
         SearchState::results,
         1,
         1,
         {"abc"},
         [](Harness& h) { EXPECT_EQ(h.model.last_query, "abc"); }},
        {"set_provider while searching abandons the search",
         true,
         false,
         [](Harness& h) {
             h.model.open();
             h.search("abc");
             // Switching kind while searching raises the generation to 2 and clears last_query but
             // keeps the query. The generation-1 answer is therefore stale.
             h.model.set_provider(ProviderKind::spotify);
             h.deliver_all();
         },
         SearchState::idle,
         2,
         1,
         {},
         [](Harness& h) {
             EXPECT_EQ(h.model.provider, ProviderKind::spotify);
             EXPECT_EQ(h.model.query, "abc");
             EXPECT_TRUE(h.model.last_query.empty());
             EXPECT_TRUE(h.model.query_changed());
         }},
        {"set_provider while closed stays closed",
         true,
         false,
         [](Harness& h) { h.model.set_provider(ProviderKind::twitch); },
         SearchState::closed,
         0,
         0,
         {},
         [](Harness& h) { EXPECT_EQ(h.model.provider, ProviderKind::twitch); }},
        {"cycle_provider skips kinds without a provider",
         true,
         true,
         [](Harness& h) {
             h.model.open();
             // With youtube and spotify registered, the cycle passes twitch and soundcloud, which
             // have no provider, and lands on spotify.
             h.model.cycle_provider();
         },
         SearchState::idle,
         0,
         0,
         {},
         [](Harness& h) { EXPECT_EQ(h.model.provider, ProviderKind::spotify); }},
        {"cycle_provider with only the current kind registered changes nothing",
         true,
         false,
         [](Harness& h) {
             h.model.open();
             h.search("abc");
             h.deliver_all();
             // Only youtube is registered, so the cycle comes back to it and the results and
             // generation stay as they were.
             h.model.cycle_provider();
         },
         SearchState::results,
         1,
         1,
         {"abc"},
         [](Harness& h) { EXPECT_EQ(h.model.provider, ProviderKind::youtube); }},
        {"cycle_provider without a service takes the next kind",
         false,
         false,
         [](Harness& h) { h.model.cycle_provider(); },
         SearchState::closed,
         0,
         0,
         {},
         [](Harness& h) { EXPECT_EQ(h.model.provider, ProviderKind::twitch); }},
        {"cycle_provider from a kind outside the cycle ends",
         true,
         false,
         [](Harness& h) {
             // Kind 7 is outside the cycle, so the next kind is youtube, which is registered here.
             h.model.provider = static_cast<ProviderKind>(7);
             h.model.open();
             h.model.cycle_provider();
         },
         SearchState::idle,
         0,
         0,
         {},
         [](Harness& h) { EXPECT_EQ(h.model.provider, ProviderKind::youtube); }},
        {"toggle_live_only while closed flips the flag only",
         true,
         false,
         [](Harness& h) {
             h.model.set_query("abc");
             // While closed, the toggle only flips the flag, even though a query is set.
             h.model.toggle_live_only();
         },
         SearchState::closed,
         0,
         0,
         {},
         [](Harness& h) { EXPECT_TRUE(h.model.live_only); }},
        {"toggle_live_only while open with a query searches again with the flag",
         true,
         false,
         [](Harness& h) {
             h.model.open();
             h.model.set_query("abc");
             // The query is set but never submitted. The toggle alone starts a search at
             // generation 1 with the flag on.
             h.model.toggle_live_only();
         },
         SearchState::searching,
         1,
         1,
         {},
         [](Harness& h) {
             // The provider is waited on because the worker may not have entered it yet.
             ASSERT_TRUE(h.youtube->wait_for_calls(1));
             EXPECT_TRUE(h.youtube->calls()[0].request.live_only);
             EXPECT_FALSE(h.youtube->calls()[0].request.library_only);
         }},
        {"toggle_library_only while open with an empty query flips the flag only",
         true,
         false,
         [](Harness& h) {
             h.model.open();
             // With an empty query, the toggle flips the flag and starts nothing.
             h.model.toggle_library_only();
         },
         SearchState::idle,
         0,
         0,
         {},
         [](Harness& h) { EXPECT_TRUE(h.model.library_only); }},
        {"a toggle while searching starts over",
         true,
         false,
         [](Harness& h) {
             h.model.open();
             h.search("abc");
             // The toggle starts a second search at generation 2. The first answer is stale, and
             // the shown "abc" comes from the second.
             h.model.toggle_library_only();
             h.deliver_all();
         },
         SearchState::results,
         2,
         2,
         {"abc"},
         [](Harness& h) {
             // The two workers may enter the provider in either order.
             ASSERT_TRUE(h.youtube->wait_for_calls(2));
             const auto calls = h.youtube->calls();
             EXPECT_NE(calls[0].request.library_only, calls[1].request.library_only);
         }},
        {"an empty page is a result",
         true,
         false,
         [](Harness& h) {
             h.model.open();
             // The answer's generation 0 matches the model's, so it is accepted without a search,
             // and an empty page still moves the model to results.
             h.model.on_results(SearchPage{}, 0);
         },
         SearchState::results,
         0,
         0,
         {},
         {}},
        {"stale answers are ignored",
         true,
         false,
         [](Harness& h) {
             h.model.open();
             h.search("abc");
             // The model is at generation 1, so both generation-0 answers are dropped and
             // last_error stays empty.
             h.model.on_error(SearchError{"X", "old", "", false}, 0);
             h.model.on_results(page_of({"old"}), 0);
         },
         SearchState::searching,
         1,
         1,
         {},
         [](Harness& h) { EXPECT_TRUE(h.model.last_error.message.empty()); }},
        {"selected_result stays inside the list",
         true,
         false,
         [](Harness& h) {
             h.model.open();
             // Generation 0 matches, so these three results are shown with the selection at 0.
             h.model.on_results(page_of({"one", "two", "three"}), 0);
         },
         SearchState::results,
         0,
         0,
         {"one", "two", "three"},
         [](Harness& h) {
             EXPECT_EQ(h.model.selected_result()->title, "one");
             h.model.selection = 2;
             EXPECT_EQ(h.model.selected_result()->title, "three");
             h.model.selection = 5;
             // Any selection outside 0 to size - 1 yields no result. With 3 results, 3, 5 and -1
             // all give nullptr.
             EXPECT_EQ(h.model.selected_result(), nullptr);
             h.model.selection = 3;
             EXPECT_EQ(h.model.selected_result(), nullptr);
             h.model.selection = -1;
             EXPECT_EQ(h.model.selected_result(), nullptr);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh harness, so no state leaks between rows.
        Harness h(row.with_service, row.with_spotify);
        row.steps(h);
        EXPECT_EQ(h.model.state, row.state);
        EXPECT_EQ(h.model.generation, row.generation);
        EXPECT_EQ(h.starts(), row.starts);
        std::vector<std::string> titles;
        for (const auto& result : h.model.results) titles.push_back(result.title);
        EXPECT_EQ(titles, row.titles);
        EXPECT_EQ(h.model.session_id, 42u);
        // The extra checks run after the shared ones, on the same harness.
        if (row.then) row.then(h);
    }
}

TEST(SearchModel, StartsInItsInitialState) {
    // An empty ServiceLogger is enough for a service that never starts a search.
    SearchService service{ServiceLogger{}};
    const SearchModel model(&service, 9);
    EXPECT_EQ(model.service, &service);
    EXPECT_EQ(model.session_id, 9u);
    EXPECT_EQ(model.generation, 0u);
    EXPECT_EQ(model.state, SearchState::closed);
    EXPECT_EQ(model.provider, ProviderKind::youtube);
    EXPECT_TRUE(model.query.empty());
    EXPECT_TRUE(model.results.empty());
    EXPECT_EQ(model.selection, 0);
    EXPECT_FALSE(model.live_only);
    EXPECT_FALSE(model.library_only);
    EXPECT_EQ(model.selected_result(), nullptr);
}

}  // namespace
