// The worker-job machinery's promise to whoever starts a job: one answer per
// started job, also when the body throws, and never a second one.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "rivulo/model/worker_jobs.h"
#include "tests/support/wait_until.h"

namespace {

using kelvane::plugin::rivulo::JobKey;
using kelvane::plugin::rivulo::JobStart;
using kelvane::plugin::rivulo::WorkerJobs;
using Jobs = WorkerJobs<std::string>;

// A standard exception's message reaches the reason formatter, and any other thrown value comes
// through as "an unknown exception". A body that finished before throwing keeps its first answer,
// and the throw adds none.
TEST(WorkerJobs, AJobThatThrowsAnswersOnceWithTheReason) {
    struct Case {
        const char* name;
        std::function<void(Jobs& jobs, Jobs::Job& job)> body;
        const char* answer;
    };
    const Case cases[] = {
        {"throws before answering", [](Jobs&, Jobs::Job&) { throw std::runtime_error("disk on fire"); },
         "failed: disk on fire"},
        {"throws what is no standard exception", [](Jobs&, Jobs::Job&) { throw 7; }, "failed: an unknown exception"},
        {"throws after answering",
         [](Jobs& jobs, Jobs::Job& job) {
             jobs.finish(job, "done");
             throw std::runtime_error("too late");
         },
         "done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Jobs jobs;
        // A fresh Jobs for each case, so the same key can be reused.
        const JobKey key{1, 1};
        // The third argument turns a failure reason into the job's answer; start must report the
        // job as started.
        ASSERT_EQ(jobs.start(
                      key, [&jobs, &c](Jobs::Job& job) { c.body(jobs, job); },
                      [](const std::string& reason) { return "failed: " + reason; }),
                  JobStart::started);
        // The test polls running(key) until it turns false, and only then takes the answers.
        ASSERT_TRUE(kelvane::test_support::wait_until([&] { return !jobs.running(key); }));
        std::vector<std::string> taken;
        // Exactly one answer must be taken, whichever way the body ended.
        jobs.take(taken);
        EXPECT_EQ(taken, std::vector<std::string>{c.answer});
        EXPECT_EQ(jobs.job_count(), 0u);  // joined and gone
    }
}

}  // namespace
