/*
 * Table runners shared by the tests of the web search providers. expect_errors takes an ErrorCase
 * row, makes the service imitation answer every request with that row's status and body, runs one
 * search and checks the provider name, message, detail and retryable flag of the failure.
 * ResultView flattens a search result into nine plain fields with defaulted equality, so a whole
 * page can be compared against one brace-written vector. views_of builds those views from a page
 * in result order, and PrintTo lets gtest print a mismatch field by field.
 */
#pragma once
// Table runners shared by the tests of the three web search providers: each
// case makes the service imitation answer every request one way and checks
// what one search of the provider makes of it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rivulo/search/search_provider.h"
#include "tests/rivulo/support/search_outcome.h"
#include "tests/rivulo/support/service_imitations.h"

namespace web_provider_cases {

// Each row gives the status and body the imitation sends, then the message, detail and retryable
// flag the failed search must report.
struct ErrorCase {
    int status;
    std::string body;
    std::string message;
    std::string detail;
    bool retryable;
};

// Every case fails with `provider_name` as the provider.
inline void expect_errors(kelvane::plugin::rivulo::SearchProvider& provider, rivulo_testkit::ServiceImitation& service,
                          const kelvane::plugin::rivulo::SearchRequest& request, const std::string& provider_name,
                          const std::vector<ErrorCase>& cases) {
    for (const auto& c : cases) {
        // The trace names status and body, because one failing row would otherwise look like any
        // other.
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        // The response is filled field by field, so every other ScriptedResponse field keeps its
        // default.
        kelvane::test_support::ScriptedResponse answer;
        answer.status = c.status;
        answer.body = c.body;
        // Every request gets this answer, so a row does not depend on which path or page the
        // provider asks for.
        service.answer_all(answer);
        const rivulo_testkit::SearchOutcome outcome = rivulo_testkit::run_search(provider, request);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error.provider, provider_name);
        EXPECT_EQ(outcome.error.message, c.message);
        EXPECT_EQ(outcome.error.detail, c.detail);
        EXPECT_EQ(outcome.error.retryable, c.retryable);
    }
}

// The fields are listed in the order tests write them positionally, so reordering them breaks
// every expected table.
struct ResultView {
    std::string id;
    std::string uri;
    std::string title;
    std::string subtitle;
    std::string description;
    std::string artwork_url;
    std::string badge;
    bool is_live;
    bool playable;

    bool operator==(const ResultView&) const = default;
};

// The views keep the page's result order, so expected vectors list the surviving results in the
// order of the response.
inline std::vector<ResultView> views_of(const kelvane::plugin::rivulo::SearchPage& page) {
    std::vector<ResultView> views;
    for (const auto& r : page.results) {
        views.push_back(
            {r.id, r.uri, r.title, r.subtitle, r.description, r.artwork_url, r.badge, r.is_live, r.playable});
    }
    return views;
}

// gtest finds this overload by argument-dependent lookup in the struct's namespace, so a failed
// comparison prints fields instead of raw bytes.
inline void PrintTo(const ResultView& v, std::ostream* os) {
    *os << "{" << v.id << " | " << v.uri << " | " << v.title << " | " << v.subtitle << " | " << v.description << " | "
        << v.artwork_url << " | " << v.badge << " | live " << v.is_live << " | playable " << v.playable << "}";
}

}  // namespace web_provider_cases
