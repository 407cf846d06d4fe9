// The browse model's view of a library, one row per edge case: each row runs
// its steps on a model wired to a real browse service with a scripted provider
// and to a cache on a clock the test moves, and checks the list shown, the
// mode, the generation and the requests started.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rivulo/search/browse_cache.h"
#include "rivulo/search/browse_model.h"
#include "rivulo/search/browse_service.h"
#include "tests/rivulo/support/gate.h"
#include "tests/rivulo/support/recording_logger.h"
#include "tests/rivulo/support/scripted_browse_provider.h"
#include "tests/rivulo/support/search_waits.h"

namespace {

using namespace kelvane::plugin::rivulo;
using namespace rivulo_testkit;
using namespace std::chrono_literals;

const std::string playlist_a = "spotify:playlist:a";
const std::string playlist_b = "spotify:playlist:b";

// Reduces a listing to its ids so whole lists can be compared in one expectation.
std::vector<std::string> ids_of(const std::vector<BrowseItem>& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.id);
    return ids;
}

const std::vector<std::string> root_ids = {"top:1", "top:2", "top:3"};
const std::vector<std::string> a_ids = {"a:1", "a:2"};
const std::vector<std::string> b_ids = {"b:1", "b:2", "b:3", "b:4"};

struct Harness {
    // One scripted provider of kind spotify serves a three-item top level and two containers; its
    // calls wait at `gates` until opened.
    explicit Harness(bool with_cache = true) {
        auto provider = std::make_unique<ScriptedBrowseProvider>(ProviderKind::spotify, "Music", &gates);
        provider->root = browse_items(ProviderKind::spotify, "top", 3, true);
        for (const auto& [id, prefix, count, title] :
             {std::tuple{playlist_a, "a", 2, "Playlist A"}, std::tuple{playlist_b, "b", 4, "Playlist B"}}) {
            BrowseListing listing;
            listing.parent_title = title;
            listing.items = browse_items(ProviderKind::spotify, prefix, count);
            provider->containers[id] = listing;
        }
        // Kept before the provider is moved into the service, so the test can still read which
        // calls the provider got.
        record = provider->record();
        service->add_provider(std::move(provider));
        // Rows that pass false run the model without a cache, though `cache` itself still exists
        // and can be checked to stay empty.
        model.cache = with_cache ? &cache : nullptr;
    }
    // Gates are opened before the service is destroyed so no provider call stays blocked while the
    // service shuts down.
    ~Harness() {
        gates.open_all();
        service.reset();
    }

    // Counts requests by their "started" log lines, so refused or failed starts and cache hits are
    // not counted.
    size_t starts() const {
        return log.count_starting_with("Browse root started") + log.count_starting_with("Browse children started");
    }

    // Lets every request started so far answer and returns the answers, in
    // the order they were started.
    std::vector<BrowseCompletion> collect() {
        // Opening every gate first is needed because requests started since the last collect may
        // be waiting at one.
        gates.open_all();
        // Waits for as many answers as requests started since the last collect, for example 2 when
        // starts() is 3 and 1 was already collected.
        auto taken = take_at_least(*service, starts() - collected);
        collected += taken.size();
        // Answers arrive in finishing order, so sorting by generation restores start order, which
        // each row relies on when it delivers by index.
        std::sort(taken.begin(), taken.end(), [](const auto& l, const auto& r) { return l.generation < r.generation; });
        return taken;
    }

    // As the panel hands answers over.
    void deliver(const BrowseCompletion& completion) {
        if (completion.failed) {
            // The generation travels with the answer so the model can drop answers to requests it
            // no longer waits for.
            model.on_error(completion.error, completion.generation);
        } else {
            model.on_listing(completion.listing, completion.generation);
        }
    }

    void deliver_all() {
        for (const auto& completion : collect()) deliver(completion);
    }

    Gates gates;
    RecordingLogger log;
    // Declared after `log` so the logger it is built from exists first.
    std::unique_ptr<BrowseService> service = std::make_unique<BrowseService>(log.logger());
    std::shared_ptr<BrowseRecord> record;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + 1000h;
    // The cache reads the harness's own `now`, so a row moves time with `h.now += ...`.
    BrowseCache cache{[this] { return now; }};
    // Begins with no cache; the constructor body sets one when the row asks for it.
    BrowseModel model{nullptr, 42};
    size_t collected = 0;
};

// Expected state after `steps`: whether a container is shown, the ids listed, the model's
// generation and the count of requests started.
struct Row {
    const char* name;
    bool with_cache;
    std::function<void(Harness&)> steps;
    bool showing_children;
    std::vector<std::string> items;
    uint64_t generation;
    size_t starts;
    std::function<void(Harness&)> then;  // further checks; may be empty
};

TEST(BrowseModel, StateTable) {
    const Row rows[] = {
        {"the top level, then again within 300 s from the cache", true,
         [](Harness& h) {
             // Generation 1 starts a request and sets loading until the answer is delivered.
             h.model.open_root(h.service.get());
             EXPECT_TRUE(h.model.loading);
             h.deliver_all();
             h.model.selection = 2;
             // At exactly 300 s the stored top level is still fresh, so the second open is a cache
             // hit: no new request, the generation stays 1 and selection resets to 0.
             h.now += 300s;
             h.model.open_root(h.service.get());
         },
         false, root_ids, 1, 1,
         [](Harness& h) {
             EXPECT_FALSE(h.model.loading);
             EXPECT_EQ(h.model.selection, 0);
         }},
        {"301 s after the top level was stored: a new request", true,
         [](Harness& h) {
             h.model.open_root(h.service.get());
             h.deliver_all();
             // One second past the limit the entry is stale, so the open starts request 2 with
             // generation 2.
             h.now += 301s;
             h.model.open_root(h.service.get());
             EXPECT_TRUE(h.model.loading);
             h.deliver_all();
         },
         false, root_ids, 2, 2, [](Harness& h) { EXPECT_FALSE(h.model.loading); }},
        {"a container, then back to the exact top level", true,
         [](Harness& h) {
             // Generations: top level 1, container 2, and go_back 3 without a request, restoring
             // the saved top level.
             h.model.open_root(h.service.get());
             h.deliver_all();
             h.model.open_children(h.service.get(), playlist_a);
             h.deliver_all();
             EXPECT_TRUE(h.model.showing_children);
             EXPECT_EQ(ids_of(h.model.items), a_ids);
             EXPECT_EQ(h.model.parent_id, playlist_a);
             EXPECT_EQ(h.model.parent_title, "Playlist A");
             EXPECT_EQ(ids_of(h.model.saved_root_items), root_ids);
             h.model.go_back();
         },
         false, root_ids, 3, 2,
         [](Harness& h) {
             EXPECT_TRUE(h.model.parent_id.empty());
             EXPECT_TRUE(h.model.parent_title.empty());
             EXPECT_TRUE(h.model.saved_root_items.empty());
             const auto calls = h.record->calls();
             ASSERT_EQ(calls.size(), 2u);
             EXPECT_EQ(calls[1].parent_id, playlist_a);
             // The container was asked for with an empty page token, that is, its first page.
             EXPECT_EQ(calls[1].page_token, "");
         }},
        {"a second container keeps the top level saved before the first",
         true,
         [](Harness& h) {
             // Generations: top level 1, container A 2, container B 3, go_back 4. Opening B from
             // inside A does not overwrite the saved top level with A's items.
             h.model.open_root(h.service.get());
             h.deliver_all();
             h.model.open_children(h.service.get(), playlist_a);
             h.deliver_all();
             h.model.open_children(h.service.get(), playlist_b);
             h.deliver_all();
             EXPECT_EQ(ids_of(h.model.items), b_ids);
             EXPECT_EQ(ids_of(h.model.saved_root_items), root_ids);
             h.model.go_back();
         },
         false,
         root_ids,
         4,
         3,
         {}},
        {"containers answered from the cache keep the saved top level", true,
         [](Harness& h) {
             // After the first three requests, reopening A and B is answered from the cache: no
             // new start and the generation stays at 4, set by go_back.
             h.model.open_root(h.service.get());
             h.deliver_all();
             h.model.open_children(h.service.get(), playlist_a);
             h.deliver_all();
             h.model.open_children(h.service.get(), playlist_b);
             h.deliver_all();
             h.model.go_back();
             h.model.open_children(h.service.get(), playlist_a);
             EXPECT_EQ(ids_of(h.model.items), a_ids);
             EXPECT_EQ(h.model.parent_title, "Playlist A");
             h.model.open_children(h.service.get(), playlist_b);
             EXPECT_EQ(ids_of(h.model.items), b_ids);
             EXPECT_EQ(h.model.parent_title, "Playlist B");
             EXPECT_EQ(ids_of(h.model.saved_root_items), root_ids);
         },
         true, b_ids, 4, 3,
         [](Harness& h) {
             h.model.go_back();
             EXPECT_EQ(ids_of(h.model.items), root_ids);
         }},
        {"a listing with an old generation changes nothing, not even loading", true,
         [](Harness& h) {
             // Both opens are in flight at once, with generations 1 and 2; only 2 is current.
             h.model.open_root(h.service.get());
             h.model.open_children(h.service.get(), playlist_a);
             const auto answers = h.collect();
             ASSERT_EQ(answers.size(), 2u);
             // The top-level answer carries generation 1, so it is dropped: loading stays on,
             // nothing is shown and nothing is cached.
             h.deliver(answers[0]);
             EXPECT_TRUE(h.model.loading);
             EXPECT_TRUE(h.model.items.empty());
             EXPECT_EQ(h.cache.find_root(ProviderKind::spotify), nullptr);
             h.deliver(answers[1]);
         },
         true, a_ids, 2, 2, [](Harness& h) { EXPECT_FALSE(h.model.loading); }},
        {"an error while a list is shown keeps the list", true,
         [](Harness& h) {
             // The unknown playlist makes the provider fail; generation 2 counts the failed open.
             h.model.open_root(h.service.get());
             h.deliver_all();
             h.model.open_children(h.service.get(), "spotify:playlist:gone");
             h.deliver_all();
         },
         false, root_ids, 2, 2,
         [](Harness& h) {
             EXPECT_TRUE(h.model.has_error);
             EXPECT_FALSE(h.model.loading);
             EXPECT_EQ(h.model.last_error.provider, "Music");
             EXPECT_EQ(h.model.last_error.message, "No such playlist: spotify:playlist:gone");
             // The next cache hit clears it.
             h.model.open_root(h.service.get());
             EXPECT_FALSE(h.model.has_error);
         }},
        {"a top-level listing while a container is shown leaves the container", true,
         [](Harness& h) {
             // Generations: top level 1, container A 2, then a stale top level forces request 3
             // while A is shown.
             h.model.open_root(h.service.get());
             h.deliver_all();
             h.model.open_children(h.service.get(), playlist_a);
             h.deliver_all();
             h.model.selection = 1;
             h.now += 301s;
             h.model.open_root(h.service.get());
             // The new top-level listing replaces the shown list and leaves container mode, but
             // parent_id keeps A.
             h.deliver_all();
         },
         false, root_ids, 3, 3,
         [](Harness& h) {
             EXPECT_TRUE(h.model.saved_root_items.empty());
             EXPECT_EQ(h.model.selection, 0);
             EXPECT_EQ(h.model.parent_id, playlist_a);  // not touched by a top-level listing
         }},
        {"set_provider with the current kind changes nothing", true,
         [](Harness& h) {
             // Same kind as the model's current provider, so neither the generation nor the
             // selection moves.
             h.model.open_root(h.service.get());
             h.deliver_all();
             h.model.selection = 2;
             h.model.set_provider(ProviderKind::spotify);
         },
         false, root_ids, 1, 1, [](Harness& h) { EXPECT_EQ(h.model.selection, 2); }},
        {"set_provider with another kind: the top level, empty",
         true,
         [](Harness& h) {
             // Generations: top level 1, container A 2, and the kind change 3 without a request,
             // clearing what was shown.
             h.model.open_root(h.service.get());
             h.deliver_all();
             h.model.open_children(h.service.get(), playlist_a);
             h.deliver_all();
             h.model.set_provider(ProviderKind::soundcloud);
         },
         false,
         {},
         3,
         2,
         [](Harness& h) {
             EXPECT_EQ(h.model.provider, ProviderKind::soundcloud);
             EXPECT_TRUE(h.model.saved_root_items.empty());
             EXPECT_TRUE(h.model.parent_id.empty());
             EXPECT_FALSE(h.model.loading);
             // Runs after the row's checks, so this extra request is not counted; the service has
             // no soundcloud provider and answers with an error.
             h.model.open_root(h.service.get());
             h.deliver_all();
             EXPECT_TRUE(h.model.has_error);
             EXPECT_EQ(h.model.last_error.message, "SoundCloud has no library to browse");
         }},
        {"without a cache every open starts a request and nothing is stored", false,
         [](Harness& h) {
             // With no cache the second top-level open cannot hit, so three opens give three
             // starts and generation 3.
             h.model.open_root(h.service.get());
             h.deliver_all();
             h.model.open_root(h.service.get());
             h.deliver_all();
             h.model.open_children(h.service.get(), playlist_a);
             h.deliver_all();
         },
         true, a_ids, 3, 3,
         [](Harness& h) {
             EXPECT_EQ(h.cache.find_root(ProviderKind::spotify), nullptr);
             EXPECT_EQ(h.cache.find_children(ProviderKind::spotify, playlist_a), nullptr);
         }},
        {"no service: nothing happens",
         true,
         [](Harness& h) {
             // With no service neither open changes the generation or starts a request.
             h.model.open_root(nullptr);
             h.model.open_children(nullptr, playlist_a);
         },
         false,
         {},
         0,
         0,
         [](Harness& h) { EXPECT_FALSE(h.model.loading); }},
        {"a listing in flight when going back is dropped", true,
         [](Harness& h) {
             // B's request, generation 3, is still waiting when go_back bumps the generation to 4
             // and clears loading at once.
             h.model.open_root(h.service.get());
             h.deliver_all();
             h.model.open_children(h.service.get(), playlist_a);
             h.deliver_all();
             h.model.open_children(h.service.get(), playlist_b);
             h.model.go_back();
             EXPECT_FALSE(h.model.loading);
             // B's late answer is dropped and, being dropped, is not stored in the cache either.
             h.deliver_all();
         },
         false, root_ids, 4, 3,
         [](Harness& h) {
             EXPECT_TRUE(h.model.parent_id.empty());
             EXPECT_FALSE(h.model.loading);
             EXPECT_EQ(h.cache.find_children(ProviderKind::spotify, playlist_b), nullptr);
         }},
        {"a listing in flight when the provider changes is neither shown nor cached",
         true,
         [](Harness& h) {
             // The kind change bumps the generation to 2 while request 1 is in flight, so its
             // answer is neither shown nor cached under either kind.
             h.model.open_root(h.service.get());
             h.model.set_provider(ProviderKind::soundcloud);
             h.deliver_all();
         },
         false,
         {},
         2,
         1,
         [](Harness& h) {
             EXPECT_EQ(h.cache.find_root(ProviderKind::soundcloud), nullptr);
             EXPECT_EQ(h.cache.find_root(ProviderKind::spotify), nullptr);
             EXPECT_FALSE(h.model.loading);
         }},
        {"the container shown, asked for again, is replaced rather than appended to", true,
         [](Harness& h) {
             // Generations: top level 1, B 2, then a stale B forces request 3 while B is already
             // shown.
             h.model.open_root(h.service.get());
             h.deliver_all();
             h.model.open_children(h.service.get(), playlist_b);
             h.deliver_all();
             h.model.selection = 3;
             h.now += 301s;
             h.model.open_children(h.service.get(), playlist_b);
             // The answer replaces the listed items rather than adding to them, keeps the
             // selection at 3 and refreshes B's cache entry.
             h.deliver_all();
         },
         true, b_ids, 3, 3,
         [](Harness& h) {
             EXPECT_FALSE(h.model.loading);
             EXPECT_EQ(h.model.selection, 3);
             EXPECT_EQ(ids_of(h.model.saved_root_items), root_ids);
             const BrowseCacheEntry* entry = h.cache.find_children(ProviderKind::spotify, playlist_b);
             ASSERT_NE(entry, nullptr);
             EXPECT_EQ(ids_of(entry->items), b_ids);
             EXPECT_FALSE(h.cache.is_stale(entry, 300.0));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh harness, so no state, time or cache carries over between rows.
        Harness h(row.with_cache);
        row.steps(h);
        EXPECT_EQ(h.model.showing_children, row.showing_children);
        EXPECT_EQ(ids_of(h.model.items), row.items);
        EXPECT_EQ(h.model.generation, row.generation);
        EXPECT_EQ(h.starts(), row.starts);
        // The further checks run after the common ones and may change the model, as the error and
        // set_provider rows do.
        if (row.then) row.then(h);
    }
}

TEST(BrowseModel, StartsInItsInitialState) {
    // A default model has no cache, session 0, generation 0 and the spotify kind.
    const BrowseModel model;
    EXPECT_EQ(model.cache, nullptr);
    EXPECT_EQ(model.session_id, 0u);
    EXPECT_EQ(model.generation, 0u);
    EXPECT_EQ(model.provider, ProviderKind::spotify);
    EXPECT_FALSE(model.showing_children);
    EXPECT_TRUE(model.items.empty());
    EXPECT_EQ(model.selection, 0);
    EXPECT_FALSE(model.loading);
    EXPECT_FALSE(model.has_error);
}

}  // namespace
