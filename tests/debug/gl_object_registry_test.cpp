/*
 * Exercises GlObjectRegistry, DebugLogger and ContextLedger through their public calls and checks
 * the lines that reach a recording sink. The fixture adds a RecordingSink to the process-wide
 * logger in SetUp and removes it in TearDown, so each test collects only the lines logged while it
 * runs. Two int fields give two distinct addresses that serve as GL context handles. The registry
 * tests call create and release, then read stats, alive, records and report_leaks. The ledger test
 * checks the ring's order and the dump format, and a death test checks that abort_on_wrong_context
 * ends the process after dumping the ledger.
 */
#include "debug/gl_object_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "debug/context_ledger.h"
#include "debug/debug_logger.h"

namespace {

using namespace kelvane::debug;

// The message is copied into an owning string using the record's length, so the test does not
// depend on a terminator or on the record's lifetime.
struct Logged {
    uint8_t level;
    uint8_t category;
    std::string message;
};

class RecordingSink : public DebugLogSink {
public:
    explicit RecordingSink(std::vector<Logged>* out) : out_(out) {}
    void write(const DebugLogRecord& r) override {
        out_->push_back({r.level, r.category, std::string(r.message, r.length)});
    }

private:
    // Not owned: the vector must outlive the sink. In the fixture this holds because TearDown
    // removes the sink before logged_ is destroyed.
    std::vector<Logged>* out_;
};

// Each test gets its own registry and ledger, and records what reaches the
// process-wide logger's sinks.
class GlRegistryTest : public ::testing::Test {
protected:
    // add_sink returns the pointer that remove_sink needs in TearDown, which is why it is kept in
    // sink_.
    void SetUp() override { sink_ = DebugLogger::instance().add_sink(std::make_unique<RecordingSink>(&logged_)); }
    void TearDown() override { DebugLogger::instance().remove_sink(sink_); }

    // Counts matching lines, not occurrences, so a line holding the text twice still adds 1.
    size_t count_containing(const std::string& text) const {
        size_t n = 0;
        for (const Logged& l : logged_) n += l.message.find(text) != std::string::npos ? 1u : 0u;
        return n;
    }

    GlObjectRegistry registry_;
    std::vector<Logged> logged_;
    DebugLogSink* sink_ = nullptr;
    int ctx_a_ = 0, ctx_b_ = 0;  // their addresses stand for two GL contexts
    void* a() { return &ctx_a_; }
    void* b() { return &ctx_b_; }
};

// Three textures are created in context a and one VAO in b. Releasing ids 1 and 3 leaves id 2
// alive in a, so stats read 3 created and 2 released, and each context has exactly one leak.
TEST_F(GlRegistryTest, CreateAndReleasePerContextWithLeakReport) {
    const char* tex = "VideoRenderSurface/texture";
    registry_.create(tex, GlObjectType::texture, 1, this, "VideoRenderSurface", a(), __FILE__, __LINE__);
    registry_.create(tex, GlObjectType::texture, 2, this, "VideoRenderSurface", a(), __FILE__, __LINE__);
    registry_.create(tex, GlObjectType::texture, 3, this, "VideoRenderSurface", a(), __FILE__, __LINE__);
    registry_.create("VideoRenderSurface/vao", GlObjectType::vao, 1, this, "VideoRenderSurface", b(), __FILE__,
                     __LINE__);
    registry_.release(tex, GlObjectType::texture, 1, a());
    registry_.release(tex, GlObjectType::texture, 3, a());

    const auto stats = registry_.stats(tex);
    ASSERT_TRUE(stats.has_value());
    EXPECT_EQ(stats->created, 3u);
    EXPECT_EQ(stats->released, 2u);
    EXPECT_EQ(stats->wrong_context_releases, 0u);
    EXPECT_EQ(stats->owner_name, "VideoRenderSurface");
    ASSERT_EQ(registry_.alive(a()).size(), 1u);
    EXPECT_EQ(registry_.alive(a())[0].id, 2u);
    EXPECT_EQ(registry_.alive(b()).size(), 1u);
    EXPECT_EQ(registry_.records().size(), 4u);  // records are never removed
    // The first record, texture id 1, stays in records after its release, with alive false and a
    // nonzero release time. -1 is the created_frame the registry stored for objects made in this
    // test.
    EXPECT_EQ(registry_.records()[0].created_frame, -1);
    EXPECT_FALSE(registry_.records()[0].alive);
    EXPECT_NE(registry_.records()[0].released_ms, 0u);

    // Only warnings and errors reach a sink: CREATE and RELEASE lines are filtered.
    EXPECT_EQ(count_containing("CREATE"), 0u);
    EXPECT_EQ(count_containing("RELEASE"), 0u);

    EXPECT_EQ(registry_.report_leaks(a()), 1u);
    EXPECT_EQ(count_containing("registry: LEAK texture VideoRenderSurface/texture id=2"), 1u);
    EXPECT_EQ(registry_.report_leaks(b()), 1u);
    EXPECT_EQ(count_containing("registry: LEAK VAO VideoRenderSurface/vao id=1"), 1u);
    // Without a context argument, leaks are counted across both contexts: 1 + 1 = 2.
    EXPECT_EQ(registry_.report_leaks(), 2u);
    // Every line that reached the sink, the two leak lines included, is a warning.
    for (const Logged& l : logged_) EXPECT_EQ(l.level, kLevelWarn);
}

// A release only matches a record when label, type and id all agree. The three misses are counted
// under the label given to release, so L counts 2 and Other counts 1, and the one created VBO
// stays alive.
TEST_F(GlRegistryTest, UnregisteredReleaseIsCountedAndChangesNoRecord) {
    registry_.create("L", GlObjectType::vbo, 5, this, "Owner", a(), __FILE__, __LINE__);
    registry_.release("L", GlObjectType::vbo, 6, a());      // other name
    registry_.release("L", GlObjectType::texture, 5, a());  // other type
    registry_.release("Other", GlObjectType::vbo, 5, a());  // other label
    EXPECT_EQ(registry_.stats("L")->unregistered_releases, 2u);
    EXPECT_EQ(registry_.stats("Other")->unregistered_releases, 1u);
    EXPECT_EQ(registry_.stats("Other")->created, 0u);
    EXPECT_EQ(registry_.alive().size(), 1u);
    EXPECT_EQ(count_containing("registry: release for unregistered VBO L id=6"), 1u);
    ASSERT_FALSE(logged_.empty());
    EXPECT_EQ(logged_.back().level, kLevelWarn);
    EXPECT_EQ(logged_.back().category, kCategoryRegistry);
}

// A release is flagged only when both contexts are non-null and differ. A null on either side
// counts as unknown, so the third and fourth cases pass unflagged. Only the first case logs, and
// at error level, which is why exactly one line is recorded.
TEST_F(GlRegistryTest, WrongContextReleaseIsFlaggedOnlyWhenBothContextsAreKnown) {
    struct Case {
        void* created;
        void* released;
        bool wrong;
    };
    const Case cases[] = {{a(), b(), true}, {a(), a(), false}, {nullptr, b(), false}, {a(), nullptr, false}};
    uint32_t id = 1;
    for (const Case& c : cases) {
        registry_.create("L", GlObjectType::program, id, this, "Owner", c.created, __FILE__, __LINE__);
        registry_.release("L", GlObjectType::program, id, c.released);
        // back() is the record this iteration just created, since each case creates exactly one;
        // it is copied after the release so that it shows the release flags.
        const GlObjectRecord r = registry_.records().back();
        EXPECT_EQ(r.released_in_wrong_context, c.wrong) << id;
        EXPECT_FALSE(r.alive);
        ++id;
    }
    EXPECT_EQ(registry_.stats("L")->wrong_context_releases, 1u);
    EXPECT_EQ(registry_.stats("L")->released, 4u);
    EXPECT_EQ(count_containing("registry: WRONG CONTEXT release program L id=1"), 1u);
    EXPECT_EQ(logged_.size(), 1u);
    EXPECT_EQ(logged_[0].level, kLevelError);
}

// Two alive records share label, type and id 9. The release from b takes the newer one, made in b,
// so it is not flagged as a wrong context and the older one from a stays alive.
TEST_F(GlRegistryTest, ReleaseTakesTheNewestAliveRecordOfAName) {
    registry_.create("L", GlObjectType::texture, 9, this, "Owner", a(), __FILE__, __LINE__);
    registry_.create("L", GlObjectType::texture, 9, this, "Owner", b(), __FILE__, __LINE__);
    registry_.release("L", GlObjectType::texture, 9, b());
    ASSERT_EQ(registry_.alive().size(), 1u);
    EXPECT_EQ(registry_.alive()[0].context, a());  // the older one stays alive
    EXPECT_EQ(registry_.stats("L")->wrong_context_releases, 0u);
}

TEST(DebugLogger, FiltersByLevelAndCategoryAndCutsLongMessagesOnACharacter) {
    DebugLogger& logger = DebugLogger::instance();
    // The default filter passes info and above in every category and drops debug.
    for (uint8_t cat = 0; cat < kCategoryCount; ++cat) {
        EXPECT_FALSE(logger.should_log(kLevelDebug, cat));
        EXPECT_TRUE(logger.should_log(kLevelInfo, cat));
    }
    logger.set_min_level(kLevelTrace);
    EXPECT_FALSE(DebugLogger::instance().should_log(kLevelTrace, 0));  // each access resets the minimum to 2
    logger.set_category_enabled(kCategoryRenderSurface, false);
    EXPECT_FALSE(logger.should_log(kLevelError, kCategoryRenderSurface));
    // Enabled again because the logger is process-wide, so the category is left as the other tests
    // found it.
    logger.set_category_enabled(kCategoryRenderSurface, true);
    // A category equal to kCategoryCount is past the last valid category and is never logged.
    EXPECT_FALSE(logger.should_log(kLevelError, kCategoryCount));

    // A logger of its own, so the recording sink and the long message stay off the process-wide
    // logger.
    DebugLogger own;
    EXPECT_EQ(own.sink_count(), 1u);  // standard error
    std::vector<Logged> logged;
    own.add_sink(std::make_unique<RecordingSink>(&logged));
    std::string long_text;
    // Each é is two bytes in UTF-8, so the text is 3000 bytes, well over the cut.
    for (int i = 0; i < 1500; ++i) long_text += "é";
    debug_log(own, kLevelWarn, 1, __FILE__, __LINE__, "%s", long_text.c_str());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].message.size(), 2046u);  // 2047 would split the last é
    EXPECT_EQ(logged[0].message, long_text.substr(0, 2046));
}

TEST(ContextLedger, SnapshotIsNewestFirstAndDumpLogsHeaderAndEntries) {
    std::vector<Logged> logged;
    DebugLogSink* sink = DebugLogger::instance().add_sink(std::make_unique<RecordingSink>(&logged));
    ContextLedger ledger;
    LedgerEntry out[16];
    // An empty ledger gives no entries, yet dump still logs its header line with a count of 0.
    EXPECT_EQ(ledger.snapshot(out, 16), 0u);
    ledger.dump(16);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].message, "=== Context ledger: last 0 switches (capacity=256) ===");
    EXPECT_EQ(logged[0].category, kCategoryContext);

    int c1 = 0, c2 = 0;
    for (int i = 0; i < 300; ++i) ledger.record(&c1, &c2, i % 2 ? "odd" : "even", "src/x/renderer.cpp", i);
    ASSERT_EQ(ledger.snapshot(out, 16), 16u);
    EXPECT_EQ(out[0].line, 299);
    EXPECT_EQ(out[15].line, 284);
    EXPECT_EQ(out[0].sequence, 299u);
    std::vector<LedgerEntry> all(400);
    // The buffer has room for 400, but the snapshot stops at the 256 entries the ledger holds.
    EXPECT_EQ(ledger.snapshot(all.data(), all.size()), 256u);
    EXPECT_EQ(all[255].line, 44);

    logged.clear();
    // dump(2) logs the header and then one line per entry, newest first. The newest is numbered
    // -0, and its source path is shown by file name only.
    ledger.dump(2);
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[0].message, "=== Context ledger: last 2 switches (capacity=256) ===");
    char want[160];
    std::snprintf(want, sizeof want, "  [-0] frame=-1 %p->%p reason=\"odd\" renderer.cpp:299", static_cast<void*>(&c1),
                  static_cast<void*>(&c2));
    EXPECT_EQ(logged[1].message, want);
    // Removed by hand because this plain TEST has no TearDown.
    DebugLogger::instance().remove_sink(sink);
}

// Runs in the death test's child process. It records one context switch, turns on
// abort_on_wrong_context, then releases an fbo from a context other than the one it was created
// in.
void release_in_wrong_context_with_abort_on() {
    // Static storage, so the addresses the process-wide ledger keeps point at objects that outlast
    // this call.
    static int c1 = 0;
    static int c2 = 0;
    ContextLedger::instance().record(&c1, &c2, "panel draw", __FILE__, __LINE__);
    debug_settings().abort_on_wrong_context.store(true);
    GlObjectRegistry registry;
    registry.create("L", GlObjectType::fbo, 1, nullptr, "Owner", &c1, __FILE__, __LINE__);
    registry.release("L", GlObjectType::fbo, 1, &c2);
}

TEST(GlRegistryDeathTest, WrongContextStopsTheProcessWhenAskedWithTheLedgerDumped) {
    // In the threadsafe style the child starts the test binary afresh, so its ledger holds only
    // the one switch recorded above, which is why the pattern expects "last 1 switches".
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern needs the ledger header first and then, on a later line, the entry with its
    // reason, so the process must dump the ledger before it stops.
    EXPECT_DEATH(release_in_wrong_context_with_abort_on(),
                 "Context ledger: last 1 switches[^\n]*\n.*reason=\"panel draw\"");
}

}  // namespace
