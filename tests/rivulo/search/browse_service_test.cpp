// The browse service with scripted browse providers that wait at gates: root
// and container jobs with their keys, missing providers, provider failures,
// refused and failed starts, log lines, and shutdown.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "rivulo/model/display_text.h"
#include "rivulo/search/browse_service.h"
#include "tests/rivulo/support/gate.h"
#include "tests/rivulo/support/recording_logger.h"
#include "tests/rivulo/support/scripted_browse_provider.h"
#include "tests/rivulo/support/search_waits.h"

namespace {

using namespace kelvane::plugin::rivulo;
using namespace rivulo_testkit;

class BrowseServiceTest : public ::testing::Test {
protected:
    // The service owns the provider; `scripted` keeps a raw pointer to it that stays valid until
    // TearDown resets the service.
    void SetUp() override {
        auto provider = std::make_unique<ScriptedBrowseProvider>(ProviderKind::spotify, "Music", &gates);
        provider->root = browse_items(ProviderKind::spotify, "playlist", 3, true);
        BrowseListing liked;
        liked.parent_title = "Liked Songs";
        liked.items = browse_items(ProviderKind::spotify, "track", 2);
        // The liked container says more items exist, with the token for the next page, so the
        // tests can see both pass through.
        liked.has_more = true;
        liked.next_page_token = "50";
        provider->containers["spotify:collection:liked"] = liked;
        record = provider->record();
        scripted = provider.get();
        service->add_provider(std::move(provider));
    }
    void TearDown() override {
        // Opening every gate lets any provider call still waiting return before the service is
        // destroyed.
        gates.open_all();
        service.reset();
    }

    Gates gates;
    RecordingLogger log;
    std::unique_ptr<BrowseService> service = std::make_unique<BrowseService>(log.logger());
    std::shared_ptr<BrowseRecord> record;
    ScriptedBrowseProvider* scripted = nullptr;
};

TEST_F(BrowseServiceTest, RootAndContainerListingsWithTheirKeys) {
    // Gates are opened first so each provider call returns at once.
    gates.open_all();
    service->start_root(ProviderKind::spotify, 5, 1);
    const auto roots = take_at_least(*service, 1);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_FALSE(roots[0].failed);
    EXPECT_EQ(roots[0].session_id, 5u);
    EXPECT_EQ(roots[0].generation, 1u);
    EXPECT_EQ(roots[0].listing.items.size(), 3u);
    EXPECT_EQ(roots[0].listing.items[0].id, "playlist:1");
    // A root listing has no parent and no further page.
    EXPECT_TRUE(roots[0].listing.parent_id.empty());
    EXPECT_TRUE(roots[0].listing.parent_title.empty());
    EXPECT_FALSE(roots[0].listing.has_more);
    EXPECT_TRUE(roots[0].listing.next_page_token.empty());

    service->start_children(ProviderKind::spotify, "spotify:collection:liked", "", 5, 2);
    const auto children = take_at_least(*service, 1);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_FALSE(children[0].failed);
    EXPECT_EQ(children[0].generation, 2u);
    // The parent id comes from the request, while the title and paging come from the provider's
    // listing.
    EXPECT_EQ(children[0].listing.parent_id, "spotify:collection:liked");
    EXPECT_EQ(children[0].listing.parent_title, "Liked Songs");
    EXPECT_EQ(children[0].listing.items.size(), 2u);
    EXPECT_TRUE(children[0].listing.has_more);
    EXPECT_EQ(children[0].listing.next_page_token, "50");

    const auto calls = record->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].root);
    // Every provider call was handed a cancel flag.
    EXPECT_TRUE(calls[0].had_cancel_flag);
    EXPECT_FALSE(calls[1].root);
    EXPECT_EQ(calls[1].parent_id, "spotify:collection:liked");
    EXPECT_EQ(calls[1].page_token, "");
    EXPECT_TRUE(calls[1].had_cancel_flag);
}

TEST_F(BrowseServiceTest, EveryProvidersTextsArriveCutForDisplay) {
    // One MiB of text, far past the display limit, in titles, subtitles, the id and the parent
    // title.
    const std::string huge(1024 * 1024, 'x');
    scripted->root[0].title = scripted->root[0].subtitle = huge;
    scripted->root[0].id = "playlist:" + huge;
    scripted->containers["spotify:collection:liked"].parent_title = huge;
    gates.open_all();
    service->start_root(ProviderKind::spotify, 1, 1);
    service->start_children(ProviderKind::spotify, "spotify:collection:liked", "", 1, 2);
    const auto taken = take_at_least(*service, 2);
    ASSERT_EQ(taken.size(), 2u);
    for (const BrowseCompletion& c : taken) {
        ASSERT_FALSE(c.failed);
        // The two answers may finish in either order, so each is checked by its generation.
        if (c.generation == 1) {
            EXPECT_EQ(c.listing.items.at(0).title, huge.substr(0, kDisplayTextBytes));
            EXPECT_EQ(c.listing.items.at(0).subtitle, huge.substr(0, kDisplayTextBytes));
            // Titles are cut to kDisplayTextBytes but ids are not, so an id can still be sent back
            // to the provider unchanged.
            EXPECT_EQ(c.listing.items.at(0).id, "playlist:" + huge);  // what the service is asked for stays whole
        } else {
            EXPECT_EQ(c.listing.parent_title, huge.substr(0, kDisplayTextBytes));
        }
    }
}

TEST_F(BrowseServiceTest, PageTokensReachTheProvider) {
    gates.open_all();
    // A nonempty page token asks for a later page and must reach the provider as given.
    service->start_children(ProviderKind::spotify, "spotify:collection:liked", "50", 1, 1);
    ASSERT_EQ(take_at_least(*service, 1).size(), 1u);
    ASSERT_EQ(record->call_count(), 1u);
    EXPECT_EQ(record->calls()[0].page_token, "50");
}

TEST_F(BrowseServiceTest, AnswersComeInFinishingOrder) {
    service->start_root(ProviderKind::spotify, 1, 1);
    service->start_children(ProviderKind::spotify, "spotify:collection:liked", "", 2, 1);
    // Both calls have reached the provider and wait at their gates, which stay shut.
    ASSERT_TRUE(record->wait_for_calls(2));
    // Only the container's gate opens, so the request started second finishes first.
    gates.open("spotify:collection:liked");
    const auto first = take_at_least(*service, 1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].session_id, 2u);
    // The root job, session 1 and generation 1, still waits at its gate.
    EXPECT_TRUE(service->is_running(1, 1));
    gates.open("root");
    const auto second = take_at_least(*service, 1);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].session_id, 1u);
    EXPECT_TRUE(wait_until_finished(*service, 1, 1));
}

TEST_F(BrowseServiceTest, NoProviderForTheKindSaysWhichAndWhy) {
    // No provider of these kinds was added, so the service answers without calling one.
    service->start_root(ProviderKind::youtube, 3, 1);
    service->start_children(ProviderKind::twitch, "x", "", 3, 2);
    // A service with no providers at all shows the message for a kind it could browse but has
    // nothing for.
    BrowseService lonely(log.logger());
    lonely.start_root(ProviderKind::spotify, 3, 3);
    std::vector<BrowseCompletion> taken = take_at_least(*service, 2);
    for (BrowseCompletion& c : take_at_least(lonely, 1)) taken.push_back(std::move(c));
    ASSERT_EQ(taken.size(), 3u);
    std::map<uint64_t, std::pair<std::string, std::string>> errors;
    for (const auto& completion : taken) {
        EXPECT_TRUE(completion.failed);
        EXPECT_EQ(completion.session_id, 3u);
        EXPECT_TRUE(completion.listing.items.empty());
        // Answers are keyed by generation because their arrival order is not fixed.
        errors[completion.generation] = {completion.error.provider, completion.error.message};
    }
    using Error = std::pair<std::string, std::string>;
    EXPECT_EQ(errors[1], Error("YouTube", "YouTube has no library to browse"));
    EXPECT_EQ(errors[2], Error("Twitch", "Twitch has no library to browse"));
    // Without a provider the error names the kind, not a provider's own name.
    EXPECT_EQ(errors[3], Error("Spotify", "Spotify not connected"));
    EXPECT_EQ(record->call_count(), 0u);
}

TEST_F(BrowseServiceTest, ProviderFailuresCarryTheirError) {
    gates.open_all();
    service->start_children(ProviderKind::spotify, "spotify:playlist:gone", "", 1, 1);
    const auto taken = take_at_least(*service, 1);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_TRUE(taken[0].failed);
    // A failure from the provider keeps the provider's own name and message.
    EXPECT_EQ(taken[0].error.provider, "Music");
    EXPECT_EQ(taken[0].error.message, "No such playlist: spotify:playlist:gone");
}

TEST_F(BrowseServiceTest, AStartWhoseKeyIsStillRunningIsRefused) {
    // The root job runs with session 9, generation 4, and waits at its gate.
    service->start_root(ProviderKind::spotify, 9, 4);
    ASSERT_TRUE(record->wait_for_calls(1));
    // Same session and generation as the running root job, so this start is refused without
    // calling the provider.
    service->start_children(ProviderKind::spotify, "spotify:collection:liked", "", 9, 4);
    gates.open_all();
    const auto taken = take_at_least(*service, 1);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_TRUE(taken[0].listing.parent_id.empty());
    EXPECT_EQ(record->call_count(), 1u);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].level, 1);
    // The refusal is logged at level 1, above the level-0 start line.
    EXPECT_EQ(lines[1].text, "Browse children not started: session=9 gen=4 is still running");
}

// The worker launcher is swapped so thread creation either throws or yields a thread that was
// never started.
TEST(BrowseServiceWorkers, AWorkerThatCannotStartStillAnswers) {
    struct Case {
        const char* name;
        WorkerLauncher launcher;
    };
    const Case cases[] = {
        {"throws",
         [](std::function<void()>) -> std::thread {
             throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
         }},
        {"returns no thread", [](std::function<void()>) { return std::thread(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLogger log;
        BrowseService service(log.logger(), c.launcher);
        auto provider = std::make_unique<ScriptedBrowseProvider>(ProviderKind::spotify, "Music");
        const auto record = provider->record();
        service.add_provider(std::move(provider));
        service.start_root(ProviderKind::spotify, 4, 2);
        service.start_children(ProviderKind::spotify, "p", "", 4, 3);

        std::vector<BrowseCompletion> taken;
        // No waiting is needed: a failed start queues its failed answer before start_root or
        // start_children returns.
        service.take_completions(taken);
        ASSERT_EQ(taken.size(), 2u);
        for (size_t i = 0; i < taken.size(); ++i) {
            EXPECT_TRUE(taken[i].failed);
            EXPECT_EQ(taken[i].session_id, 4u);
            // Answers keep start order here, generation 2 then 3.
            EXPECT_EQ(taken[i].generation, 2u + i);
            EXPECT_EQ(taken[i].error.provider, "Spotify");
            EXPECT_EQ(taken[i].error.message, "Browse failed: could not start a worker thread");
        }
        EXPECT_FALSE(service.is_running(4, 2));
        EXPECT_EQ(record->call_count(), 0u);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 2u);
        // Failed starts are logged at level 2 and no "started" line is written, so two lines in
        // all.
        EXPECT_EQ(lines[0].level, 2);
        EXPECT_EQ(lines[0].text, "Browse root failed: session=4 gen=2: could not start a worker thread");
        EXPECT_EQ(lines[1].text, "Browse children failed: session=4 gen=3: could not start a worker thread");
    }
}

// Reuses the scripted provider but throws from list_root instead of answering.
class ThrowingBrowseProvider : public ScriptedBrowseProvider {
public:
    ThrowingBrowseProvider() : ScriptedBrowseProvider(ProviderKind::spotify, "Thrower") {}
    bool list_root(const std::atomic<bool>*, std::vector<BrowseItem>&, BrowseError&) override {
        throw std::runtime_error("bridge gone");
    }
};

TEST(BrowseServiceWorkers, AProviderThatThrowsStillAnswers) {
    // Built with an empty logger; only the answer is checked.
    BrowseService service({});
    service.add_provider(std::make_unique<ThrowingBrowseProvider>());
    service.start_root(ProviderKind::spotify, 1, 1);
    const auto taken = take_at_least(service, 1);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_TRUE(taken[0].failed);
    EXPECT_EQ(taken[0].error.provider, "Thrower");
    // The exception's text follows the "Browse failed: " prefix, and the provider's own name is
    // kept.
    EXPECT_EQ(taken[0].error.message, "Browse failed: bridge gone");
}

TEST_F(BrowseServiceTest, LogsStartsWithoutProviderOrContainer) {
    gates.open_all();
    service->start_root(ProviderKind::spotify, 7, 3);
    service->start_children(ProviderKind::spotify, "spotify:collection:liked", "", 7, 4);
    ASSERT_EQ(take_at_least(*service, 2).size(), 2u);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Browse root started: session=7 gen=3");
    EXPECT_EQ(lines[1].text, "Browse children started: session=7 gen=4");
    for (const auto& line : lines) {
        EXPECT_EQ(line.level, 0);
        // Start lines are written on the calling thread, not on the worker.
        EXPECT_EQ(line.thread, std::this_thread::get_id());
    }
}

TEST_F(BrowseServiceTest, ShutdownCancelsRunningJobsAndDropsTheirAnswers) {
    service->start_root(ProviderKind::spotify, 1, 1);
    // Neither job can finish, since all gates stay shut.
    service->start_children(ProviderKind::spotify, "spotify:collection:liked", "", 2, 1);
    ASSERT_TRUE(record->wait_for_calls(2));
    // Destroying the service while both calls wait at their gates must cancel both waits.
    service.reset();
    EXPECT_EQ(record->cancelled_waits.load(), 2);
}

TEST_F(BrowseServiceTest, TheMusicProviderMayArriveLater) {
    gates.open_all();
    // Soundcloud has no provider yet, so this request fails.
    service->start_root(ProviderKind::soundcloud, 1, 1);
    auto late = std::make_unique<ScriptedBrowseProvider>(ProviderKind::soundcloud, "Late");
    late->root = browse_items(ProviderKind::soundcloud, "set", 1, true);
    const auto taken_before = take_at_least(*service, 1);
    ASSERT_EQ(taken_before.size(), 1u);
    EXPECT_TRUE(taken_before[0].failed);
    service->add_provider(std::move(late));
    // After the provider is added, the same kind with a new generation is served by it.
    service->start_root(ProviderKind::soundcloud, 1, 2);
    const auto taken_after = take_at_least(*service, 1);
    ASSERT_EQ(taken_after.size(), 1u);
    EXPECT_FALSE(taken_after[0].failed);
    EXPECT_EQ(taken_after[0].listing.items.at(0).id, "set:1");
}

}  // namespace
