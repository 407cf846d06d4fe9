// The search service with scripted providers that wait at gates: job keys,
// finishing order, cancelling, missing providers, registration while workers
// read the provider list, worker start failures, a provider that throws and
// shutdown.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "rivulo/model/display_text.h"
#include "rivulo/search/search_model.h"
#include "rivulo/search/search_service.h"
#include "tests/rivulo/support/gate.h"
#include "tests/rivulo/support/recording_logger.h"
#include "tests/rivulo/support/scripted_search_provider.h"
#include "tests/rivulo/support/search_waits.h"
#include "tests/support/wait_until.h"

namespace {

using namespace kelvane::plugin::rivulo;
using namespace rivulo_testkit;

// Builds a request with both the live-only and library-only flags off.
SearchRequest request_for(const std::string& query, ProviderKind kind = ProviderKind::youtube) {
    return SearchRequest{kind, query, false, false};
}

// Each test gets a service holding one gated youtube provider. TearDown opens every gate before
// destroying the service, so held workers can return.
class SearchServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto provider = std::make_unique<ScriptedSearchProvider>(ProviderKind::youtube, "Tube", &gates);
        youtube = provider->record();
        // The raw pointer lets find_provider be compared by identity. It is valid only while the
        // service holds the provider.
        youtube_provider = provider.get();
        service->add_provider(std::move(provider));
    }
    void TearDown() override {
        gates.open_all();
        service.reset();
    }

    Gates gates;
    RecordingLogger log;
    std::unique_ptr<SearchService> service = std::make_unique<SearchService>(log.logger());
    std::shared_ptr<ProviderRecord> youtube;
    ScriptedSearchProvider* youtube_provider = nullptr;
};

TEST_F(SearchServiceTest, AnswersComeInFinishingOrderWithTheirKeys) {
    // Each gate is named after the query, so opening "second" first makes the search of session 2
    // finish first.
    service->start(ProviderKind::youtube, request_for("first"), "", 1, 5);
    service->start(ProviderKind::youtube, request_for("second"), "", 2, 9);
    gates.open("second");
    ASSERT_TRUE(wait_until_finished(*service, 2, 9));
    gates.open("first");
    ASSERT_TRUE(wait_until_finished(*service, 1, 5));

    std::vector<SearchCompletion> taken;
    // The completions come out in finishing order, session 2 before session 1, each with its own
    // key.
    service->take_completions(taken);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].session_id, 2u);
    EXPECT_EQ(taken[0].generation, 9u);
    EXPECT_EQ(taken[1].session_id, 1u);
    EXPECT_EQ(taken[1].generation, 5u);
    for (const auto& completion : taken) {
        EXPECT_FALSE(completion.failed);
        ASSERT_EQ(completion.page.results.size(), 1u);
    }
    EXPECT_EQ(taken[0].page.results[0].title, "second");
    EXPECT_EQ(taken[1].page.results[0].title, "first");

    // The request and page token reach the provider with a cancel flag.
    const auto calls = youtube->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].had_cancel_flag);
    EXPECT_TRUE(calls[0].page_token.empty());
}

TEST_F(SearchServiceTest, TakingEmptiesTheQueueAndWhatTheCallerHeld) {
    // The vector starts with three default completions, to show that taking replaces what the
    // caller held instead of appending to it.
    std::vector<SearchCompletion> taken(3);
    service->take_completions(taken);
    EXPECT_TRUE(taken.empty());

    // The page token "token" is passed through to the provider unchanged.
    service->start(ProviderKind::youtube, request_for("q"), "token", 1, 1);
    gates.open("q");
    taken = take_at_least(*service, 1);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(youtube->calls()[0].page_token, "token");
    // With nothing queued, taking again leaves the vector empty.
    service->take_completions(taken);
    EXPECT_TRUE(taken.empty());
}

TEST_F(SearchServiceTest, CancelReachesARunningSearchOnly) {
    // Running: the provider sees the flag and fails.
    service->start(ProviderKind::youtube, request_for("slow"), "", 1, 1);
    ASSERT_TRUE(youtube->wait_for_calls(1));
    service->cancel(1, 1);
    auto taken = take_at_least(*service, 1);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_TRUE(taken[0].failed);
    EXPECT_EQ(taken[0].error.message, "Search cancelled");
    EXPECT_EQ(youtube->cancelled_waits.load(), 1);

    // Finished: nothing changes and the answer is delivered.
    service->start(ProviderKind::youtube, request_for("quick"), "", 1, 2);
    gates.open("quick");
    ASSERT_TRUE(wait_until_finished(*service, 1, 2));
    // Cancelling a finished search, or an unknown key, leaves the queued answer untouched.
    service->cancel(1, 2);
    service->cancel(77, 1);  // unknown key
    taken = take_at_least(*service, 1);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_FALSE(taken[0].failed);
    EXPECT_EQ(taken[0].page.results.at(0).title, "quick");
}

TEST_F(SearchServiceTest, EveryProvidersTextsArriveCutForDisplay) {
    // This provider titles its one result with the query and answers at once.
    service->add_provider(std::make_unique<ScriptedSearchProvider>(ProviderKind::twitch, "Live"));
    std::string huge = "a";
    while (huge.size() < 1024 * 1024) huge += "\xC3\xA9";
    service->start(ProviderKind::twitch, request_for(huge, ProviderKind::twitch), "", 1, 1);
    const auto taken = take_at_least(*service, 1);
    ASSERT_EQ(taken.size(), 1u);
    ASSERT_FALSE(taken[0].failed);
    EXPECT_EQ(taken[0].page.results.at(0).title, huge.substr(0, kDisplayTextBytes - 1));  // a character kept whole
}

TEST_F(SearchServiceTest, NoProviderForTheKind) {
    // With no twitch provider registered, the failure carries the caller's session 3 and
    // generation 4 and is not retryable.
    service->start(ProviderKind::twitch, request_for("q", ProviderKind::twitch), "", 3, 4);
    const auto taken = take_at_least(*service, 1);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_TRUE(taken[0].failed);
    EXPECT_EQ(taken[0].session_id, 3u);
    EXPECT_EQ(taken[0].generation, 4u);
    EXPECT_EQ(taken[0].error.provider, "Twitch");
    EXPECT_EQ(taken[0].error.message, "No search provider configured for Twitch");
    EXPECT_EQ(taken[0].error.detail, "No provider registered for this kind");
    EXPECT_FALSE(taken[0].error.retryable);
}

TEST_F(SearchServiceTest, TheFirstProviderOfAKindServesIt) {
    auto second = std::make_unique<ScriptedSearchProvider>(ProviderKind::youtube, "Second", nullptr);
    const auto second_record = second->record();
    service->add_provider(std::move(second));
    // A null provider is accepted and changes no lookup.
    service->add_provider(nullptr);
    EXPECT_EQ(service->find_provider(ProviderKind::youtube), youtube_provider);
    EXPECT_EQ(service->find_provider(ProviderKind::spotify), nullptr);

    gates.open_all();
    // Three generations of one session give three distinct keys, all served by the first youtube
    // provider.
    for (uint64_t gen = 1; gen <= 3; ++gen) service->start(ProviderKind::youtube, request_for("q"), "", 1, gen);
    EXPECT_EQ(take_at_least(*service, 3).size(), 3u);
    EXPECT_EQ(youtube->call_count(), 3u);
    EXPECT_EQ(second_record->call_count(), 0u);
}

// A key stored or cleared while rivulo runs: the next search has the new
// provider, or none, while one already running ends on the provider it began
// with (which therefore still exists).
TEST_F(SearchServiceTest, AReplacedProviderServesTheNextSearchAndTheRunningOneEnds) {
    // The running search is held at its gate while the provider is replaced, so it must end on the
    // provider it began with.
    service->start(ProviderKind::youtube, request_for("running"), "", 1, 1);
    ASSERT_TRUE(youtube->wait_for_calls(1));
    auto replacement = std::make_unique<ScriptedSearchProvider>(ProviderKind::youtube, "Replacement", nullptr);
    const auto replacement_record = replacement->record();
    ScriptedSearchProvider* replacement_provider = replacement.get();
    service->replace_provider(ProviderKind::youtube, std::move(replacement));
    EXPECT_EQ(service->find_provider(ProviderKind::youtube), replacement_provider);

    service->start(ProviderKind::youtube, request_for("next"), "", 1, 2);
    // The replacement has no gates, so the next search finishes before the held one is released.
    ASSERT_TRUE(wait_until_finished(*service, 1, 2));
    gates.open("running");
    ASSERT_TRUE(wait_until_finished(*service, 1, 1));
    EXPECT_EQ(take_at_least(*service, 2).size(), 2u);
    EXPECT_EQ(youtube->call_count(), 1u);
    EXPECT_EQ(replacement_record->call_count(), 1u);

    // Replacing with null removes the kind's provider. Replacing a kind that has none does
    // nothing.
    service->replace_provider(ProviderKind::youtube, nullptr);
    EXPECT_EQ(service->find_provider(ProviderKind::youtube), nullptr);
    service->replace_provider(ProviderKind::twitch, nullptr);  // nothing to take out
    EXPECT_EQ(service->find_provider(ProviderKind::twitch), nullptr);
}

TEST_F(SearchServiceTest, AStartWhoseKeyIsStillRunningIsRefused) {
    service->start(ProviderKind::youtube, request_for("a"), "", 1, 1);
    // The same key is still running, so this start is refused and logged at level 1.
    service->start(ProviderKind::youtube, request_for("b"), "", 1, 1);
    EXPECT_EQ(log.count_starting_with("Search started: session=1 gen=1"), 1u);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].level, 1);
    EXPECT_EQ(lines[1].text, "Search not started: session=1 gen=1 is still running");

    gates.open_all();
    EXPECT_EQ(take_at_least(*service, 1).size(), 1u);
    ASSERT_TRUE(youtube->wait_for_calls(1));
    // The refused start never reached the provider, so its only call is the one for "a".
    EXPECT_EQ(youtube->calls()[0].request.query, "a");

    // Once taken and reaped, the key is free again. The worker may still be
    // finishing when its completion is taken; the next take reaps it.
    ASSERT_TRUE(wait_until_finished(*service, 1, 1));
    // Taking with nothing to wait for still reaps the finished worker, which frees key 1,1 for the
    // next start.
    EXPECT_TRUE(take_at_least(*service, 0).empty());
    service->start(ProviderKind::youtube, request_for("c"), "", 1, 1);
    const auto taken = take_at_least(*service, 1);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].page.results.at(0).title, "c");
}

TEST(SearchServiceWorkers, AWorkerThatCannotStartStillAnswers) {
    struct Case {
        const char* name;
        WorkerLauncher launcher;
    };
    // One launcher throws and the other returns a default-constructed thread that never runs the
    // job. In both cases start must queue the failure itself.
    const Case cases[] = {
        {"throws",
         [](std::function<void()>) -> std::thread {
             throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
         }},
        {"returns no thread", [](std::function<void()>) { return std::thread(); }},
    };
    for (const auto& c : cases) {
        RecordingLogger log;
        SearchService service(log.logger(), c.launcher);
        auto provider = std::make_unique<ScriptedSearchProvider>(ProviderKind::youtube, "Tube");
        const auto record = provider->record();
        service.add_provider(std::move(provider));
        service.start(ProviderKind::youtube, request_for("q"), "", 4, 2);

        std::vector<SearchCompletion> taken;
        // The failure is queued inside start, so it can be taken at once without waiting.
        service.take_completions(taken);
        ASSERT_EQ(taken.size(), 1u) << c.name;
        EXPECT_TRUE(taken[0].failed);
        EXPECT_EQ(taken[0].session_id, 4u);
        EXPECT_EQ(taken[0].generation, 2u);
        EXPECT_EQ(taken[0].error.provider, "YouTube");
        EXPECT_EQ(taken[0].error.message, "Search failed");
        EXPECT_EQ(taken[0].error.detail, "could not start a worker thread");
        EXPECT_TRUE(taken[0].error.retryable);
        EXPECT_FALSE(service.is_running(4, 2));
        EXPECT_EQ(record->call_count(), 0u);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, 2);
        // The failure replaces the start line, so exactly one line is logged, at level 2.
        EXPECT_EQ(lines[0].text, "Search failed: session=4 gen=2: could not start a worker thread");
    }
}

// Throws instead of answering, to test how a worker handles an exception from a provider.
class ThrowingSearchProvider : public ScriptedSearchProvider {
public:
    ThrowingSearchProvider() : ScriptedSearchProvider(ProviderKind::youtube, "Thrower") {}
    bool search(const SearchRequest&, const std::string&, const std::atomic<bool>*, SearchPage&,
                SearchError&) override {
        throw std::runtime_error("index unreachable");
    }
};

TEST(SearchServiceWorkers, AProviderThatThrowsEndsTheSearchWithItsReason) {
    // The service gets an empty logger, so it logs nothing.
    SearchService service({});
    service.add_provider(std::make_unique<ThrowingSearchProvider>());
    SearchModel model(&service, 3);
    model.open();
    model.set_query("q");
    model.submit();
    ASSERT_EQ(model.state, SearchState::searching);

    auto taken = take_at_least(service, 1);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_TRUE(taken[0].failed);
    EXPECT_EQ(taken[0].session_id, 3u);
    EXPECT_EQ(taken[0].generation, model.generation);
    EXPECT_EQ(taken[0].error.provider, "Thrower");
    // The exception's text becomes the detail and is appended to "Search failed: " for the
    // message. The failure is marked retryable.
    EXPECT_EQ(taken[0].error.message, "Search failed: index unreachable");
    EXPECT_EQ(taken[0].error.detail, "index unreachable");
    EXPECT_TRUE(taken[0].error.retryable);
    model.on_error(std::move(taken[0].error), taken[0].generation);
    EXPECT_EQ(model.state, SearchState::error);
    EXPECT_EQ(model.last_error.detail, "index unreachable");
    // The search bar's status line is the message.
    EXPECT_EQ(model.last_error.message, "Search failed: index unreachable");
}

TEST_F(SearchServiceTest, RegisteringWhileEightWorkersReadTheList) {
    std::atomic<bool> stop{false};
    std::atomic<int> lookups{0};
    std::atomic<int> wrong_kind{0};
    // Each of the eight workers keeps looking up the spotify and soundcloud kinds until stop is
    // set. A lookup that returned a provider of another kind would be counted.
    youtube_provider->during_search = [&]() {
        while (!stop.load()) {
            for (const auto kind : {ProviderKind::spotify, ProviderKind::soundcloud}) {
                if (const SearchProvider* found = service->find_provider(kind)) {
                    if (found->kind() != kind) ++wrong_kind;
                }
            }
            ++lookups;
        }
    };
    for (uint64_t session = 1; session <= 8; ++session) {
        service->start(ProviderKind::youtube, request_for("reader"), "", session, 1);
    }
    ASSERT_TRUE(youtube->wait_for_calls(8));
    // The readers are reading before the registering starts, however late the
    // workers were scheduled.
    ASSERT_TRUE(kelvane::test_support::wait_until([&] { return lookups.load() > 0; }));
    SearchProvider* first_spotify = nullptr;
    // Even steps add spotify and odd steps add soundcloud, 150 of each.
    for (int i = 0; i < 300; ++i) {
        const auto kind = i % 2 == 0 ? ProviderKind::spotify : ProviderKind::soundcloud;
        auto provider = std::make_unique<ScriptedSearchProvider>(kind, "Added");
        if (first_spotify == nullptr && kind == ProviderKind::spotify) first_spotify = provider.get();
        service->add_provider(std::move(provider));
    }
    // Stop is set before the gates open, so the lookup loops end and the workers can finish their
    // searches.
    stop.store(true);
    gates.open_all();
    const auto taken = take_at_least(*service, 8);
    ASSERT_EQ(taken.size(), 8u);
    for (const auto& completion : taken) EXPECT_FALSE(completion.failed);
    EXPECT_EQ(wrong_kind.load(), 0);
    // The first spotify registered still serves the kind after 149 later ones were added.
    EXPECT_EQ(service->find_provider(ProviderKind::spotify), first_spotify);
}

TEST_F(SearchServiceTest, ShutdownCancelsRunningSearchesAndWaitsForThem) {
    service->start(ProviderKind::youtube, request_for("never"), "", 1, 1);
    service->start(ProviderKind::youtube, request_for("opened later"), "", 2, 1);
    ASSERT_TRUE(youtube->wait_for_calls(2));
    // Neither gate is ever opened, so the destructor must cancel both searches and wait for them
    // to return.
    service.reset();
    // Both providers returned because they saw their flags, not by giving up.
    EXPECT_EQ(youtube->cancelled_waits.load(), 2);
    EXPECT_EQ(youtube->abandoned_waits.load(), 0);
}

TEST_F(SearchServiceTest, LogsOnlyStartsAndOnlyOnTheHostThread) {
    gates.open_all();
    service->start(ProviderKind::youtube, request_for("q"), "", 7, 3);
    // Spotify has no provider here, yet its start is still logged with the kind's name.
    service->start(ProviderKind::spotify, request_for("q", ProviderKind::spotify), "", 7, 4);
    EXPECT_EQ(take_at_least(*service, 2).size(), 2u);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Search started: session=7 gen=3 provider=YouTube");
    EXPECT_EQ(lines[1].text, "Search started: session=7 gen=4 provider=Spotify");
    for (const auto& line : lines) {
        EXPECT_EQ(line.level, 0);
        // Both lines carry the test thread's id, so they were written by start and not by a
        // worker.
        EXPECT_EQ(line.thread, std::this_thread::get_id());
    }
}

TEST(SearchServiceLogger, AnEmptyLoggerLogsNothing) {
    SearchService service(ServiceLogger{});
    // A search still runs and answers when the logger is empty.
    service.start(ProviderKind::youtube, request_for("q"), "", 1, 1);
    EXPECT_EQ(take_at_least(service, 1).size(), 1u);
}

}  // namespace
