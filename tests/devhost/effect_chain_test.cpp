// The stand-in's effect chain: the service alone, then through a plug-in's
// host object.
#include <gmock/gmock.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "devhost/host_fixture.h"
#include "devhost/services/effect_chain.h"

namespace kelvane::devhost::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Collects a bus's effect ids in chain order. It dereferences chain.bus(bus) without checking it,
// so call it only with a bus the chain has, such as "playback" or "capture".
std::vector<uint32_t> ids_of(const EffectChain& chain, const char* bus = "playback") {
    std::vector<uint32_t> ids;
    for (const BusEffect& e : *chain.bus(bus)) ids.push_back(e.id);
    return ids;
}

TEST(EffectChainService, StartsWithTwoEffectsOnPlaybackAndTheDefaultCatalogue) {
    EffectChain chain;
    EXPECT_THAT(chain.bus_names(), ElementsAre("playback", "capture"));
    EXPECT_THAT(ids_of(chain), ElementsAre(1u, 2u));
    EXPECT_EQ(chain.effect(1)->type_id, "eq");
    EXPECT_FLOAT_EQ(chain.effect(2)->params.at("ratio"), 4.0f);  // inserted with the type's defaults
    EXPECT_EQ(chain.catalogue().size(), 5u);
    // A known bus's meter starts at 0.5 on each side. A bus the chain does not have reads 0
    // instead of failing.
    EXPECT_FLOAT_EQ(chain.meter("playback").left, 0.5f);
    EXPECT_FLOAT_EQ(chain.meter("nowhere").left, 0.0f);
}

TEST(EffectChainService, InsertClampsThePositionAndCountsIdsOnward) {
    EffectChain chain;
    // Positions are clamped. -5 puts the delay at the front, giving 3,1,2, and 99 puts the reverb
    // at the end, giving 3,1,2,4. Position 2 then puts the limiter before effect 2, giving
    // 3,1,5,2,4.
    EXPECT_EQ(chain.insert("playback", "delay", -5), 3u);
    EXPECT_EQ(chain.insert("playback", "reverb", 99), 4u);
    EXPECT_EQ(chain.insert("playback", "limiter", 2), 5u);
    EXPECT_THAT(ids_of(chain), ElementsAre(3u, 1u, 5u, 2u, 4u));
    // An unknown bus, an unknown type ("phaser") and a refused insert all return 0. None of them
    // uses up an id, since the next successful insert gets 6, right after 5.
    EXPECT_EQ(chain.insert("music", "eq", 0), 0u);
    EXPECT_EQ(chain.insert("playback", "phaser", 0), 0u);
    chain.refuse_inserts(true);
    EXPECT_EQ(chain.insert("playback", "eq", 0), 0u);
    chain.refuse_inserts(false);
    EXPECT_TRUE(chain.remove(5));
    EXPECT_EQ(chain.insert("capture", "eq", 0), 6u);  // ids are never reused
    EXPECT_THAT(ids_of(chain, "capture"), ElementsAre(6u));
}

TEST(EffectChainService, EditsByIdIgnoreUnknownIds) {
    EffectChain chain;
    chain.insert("playback", "delay", 2);  // 3
    EXPECT_TRUE(chain.move(3, 0));
    EXPECT_THAT(ids_of(chain), ElementsAre(3u, 1u, 2u));
    // A move target past the end clamps to the last place, and a negative one clamps to the front.
    EXPECT_TRUE(chain.move(3, 50));
    EXPECT_THAT(ids_of(chain), ElementsAre(1u, 2u, 3u));
    EXPECT_TRUE(chain.move(3, -1));
    EXPECT_THAT(ids_of(chain), ElementsAre(3u, 1u, 2u));
    EXPECT_TRUE(chain.set_enabled(1, false));
    EXPECT_FALSE(chain.effect(1)->enabled);
    EXPECT_TRUE(chain.set_param(3, "feedback", 0.5f));
    EXPECT_FLOAT_EQ(chain.effect(3)->params.at("feedback"), 0.5f);
    EXPECT_FALSE(chain.set_param(3, "colour", 1.0f));  // not a parameter of a delay
    EXPECT_EQ(chain.effect(3)->params.count("colour"), 0u);
    // Neither 0 nor 9 names an effect here, so every edit reports false and leaves the order as it
    // was.
    for (uint32_t stale : {0u, 9u}) {
        EXPECT_FALSE(chain.remove(stale));
        EXPECT_FALSE(chain.move(stale, 0));
        EXPECT_FALSE(chain.set_enabled(stale, true));
        EXPECT_FALSE(chain.set_param(stale, "feedback", 0.0f));
    }
    EXPECT_THAT(ids_of(chain), ElementsAre(3u, 1u, 2u));
}

TEST(EffectChainService, TextsDescribeBusesAndCatalogueUnlessReplaced) {
    EffectChain chain;
    chain.set_enabled(2, false);
    // With exceptions off, bad text parses to a discarded value instead of throwing. dump() writes
    // object keys in sorted order, so the expected string does not depend on the key order of
    // chain_text().
    const auto state = nlohmann::json::parse(chain.chain_text(), nullptr, false);
    ASSERT_FALSE(state.is_discarded());
    EXPECT_EQ(state.dump(),
              R"({"buses":[{"bus":"playback","effects":[)"
              R"({"display_name":"Equalizer","effect_id":1,"enabled":true,"params":{"high":0.0,"low":0.0,"mid":0.0},)"
              R"("type_id":"eq","wet":1.0},)"
              R"({"display_name":"Compressor","effect_id":2,"enabled":false,)"
              R"("params":{"attack":10.0,"ratio":4.0,"release":100.0,"threshold":-18.0},"type_id":"compressor",)"
              R"("wet":1.0}]},{"bus":"capture","effects":[]}]})");
    // Going by the text checked below, the fields are id, label, min, max, step and default: step
    // 0.5, default 0.1.
    chain.set_catalogue({{"gain", "Gain", {{"db", "dB", -24.0f, 24.0f, 0.5f, 0.1f}}}});
    EXPECT_EQ(chain.catalogue_text(),
              R"({"effect_types":[{"display_name":"Gain","params":[)"
              R"({"default":0.1,"id":"db","label":"dB","max":24.0,"min":-24.0,"step":0.5}],"type_id":"gain"}]})");
    // A replaced text is returned verbatim, even invalid JSON or an empty string. Passing nullopt
    // brings back the generated text.
    chain.replace_chain_text("{not json");
    chain.replace_catalogue_text("");
    EXPECT_EQ(chain.chain_text(), "{not json");
    EXPECT_EQ(chain.catalogue_text(), "");
    chain.replace_chain_text(std::nullopt);
    EXPECT_EQ(chain.chain_text().rfind(R"({"buses":)", 0), 0u);
}

// A plug-in that lives in the test: the test itself makes its calls.
class EffectChainOpsTest : public DevhostTest {
protected:
    // GL stays off, so these calls run without any context.
    EffectChainOpsTest() { options.gl = false; }
    // Adds a plug-in with no callbacks under the given name. The tests then call through its host
    // object's table, just as a plug-in would.
    KelvaneHost* add(const char* name) {
        PluginOptions o;
        o.name = name;
        std::string error;
        Plugin* p = host().roster().add(&kNoCallbacks, o, &error);
        EXPECT_NE(p, nullptr) << error;
        return p->host_object();
    }
    EffectChain& chain() { return host().service<EffectChain>(); }
};

TEST_F(EffectChainOpsTest, TextsComeInTwoCallsAndNeverPastTheLength) {
    KelvaneHost* h = add("alpha");
    const KelvaneHostTable* t = h->table;
    chain().replace_catalogue_text("0123456789");
    // A null buffer with count 0 asks only for the length. A smaller count copies just that many
    // bytes and still returns the full length of 10.
    EXPECT_EQ(t->dsp_get_effect_types(h, nullptr, 0), 10);
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(t->dsp_get_effect_types(h, buffer, 4), 10);
    EXPECT_EQ(std::string(buffer, sizeof buffer), "0123############");
    EXPECT_EQ(t->dsp_get_effect_types(h, buffer, 10), 10);
    EXPECT_EQ(std::string(buffer, sizeof buffer), "0123456789######");  // no terminator of its own
    // Count 0 with a buffer copies nothing and still reports the length.
    EXPECT_EQ(t->dsp_get_effect_types(h, buffer, 0), 10);

    const std::string text = chain().chain_text();
    const auto length = t->dsp_get_chain(h, nullptr, 0);
    ASSERT_EQ(length, static_cast<int32_t>(text.size()));
    std::string copy(static_cast<size_t>(length), '\0');
    EXPECT_EQ(t->dsp_get_chain(h, copy.data(), length), length);
    EXPECT_EQ(copy, text);
    // Each table call is counted, sizing calls included: two dsp_get_chain calls and four
    // dsp_get_effect_types calls. The test's own chain_text() call is not counted.
    EXPECT_EQ(chain().reads().chain, 2);
    EXPECT_EQ(chain().reads().catalogue, 4);

    // A null buffer with a nonzero count, or a negative count with a buffer, returns 0. It also
    // records a fault naming the call and the bad argument.
    EXPECT_EQ(t->dsp_get_chain(h, nullptr, 8), 0);
    expect_fault("dsp_get_chain", "buffer null with count 8");
    EXPECT_EQ(t->dsp_get_effect_types(h, buffer, -1), 0);
    expect_fault("dsp_get_effect_types", "buffer given with count -1");
}

TEST_F(EffectChainOpsTest, EditsAreRecordedAndStaleIdsAreNoFault) {
    KelvaneHost* h = add("alpha");
    const KelvaneHostTable* t = h->table;
    // The delay goes in at position 1, giving 1,3,2. Moving it to 0 gives 3,1,2, and removing 1
    // leaves 3,2.
    EXPECT_EQ(t->dsp_insert_effect(h, "playback", "delay", 1), 3);
    EXPECT_EQ(t->dsp_insert_effect(h, "music", "delay", 1), 0);
    t->dsp_move_effect(h, 3, 0);
    t->dsp_set_enabled(h, 3, 0);
    t->dsp_set_param(h, 3, "time_ms", 120.5f);
    t->dsp_remove_effect(h, 1);
    t->dsp_remove_effect(h, 1);  // a stale panel's second click
    t->dsp_set_param(h, 42, "time_ms", 1.0f);
    // Calls are logged in order with their arguments, including those that found no effect.
    // Inserts also log the id they returned.
    EXPECT_THAT(chain().calls(),
                ElementsAre("insert playback delay 1 -> 3", "insert music delay 1 -> 0", "move 3 0", "set_enabled 3 0",
                            "set_param 3 time_ms 120.5", "remove 1", "remove 1", "set_param 42 time_ms 1"));
    EXPECT_THAT(ids_of(chain()), ElementsAre(3u, 2u));
    EXPECT_FALSE(chain().effect(3)->enabled);
    EXPECT_FLOAT_EQ(chain().effect(3)->params.at("time_ms"), 120.5f);

    // The chain is the host's: another plug-in sees and edits the same effects.
    KelvaneHost* b = add("beta");
    // The enabled flag passes as an integer; 1 turns effect 3 back on.
    b->table->dsp_set_enabled(b, 3, 1);
    EXPECT_TRUE(chain().effect(3)->enabled);
}

TEST_F(EffectChainOpsTest, MeterGivesTheLevelsTheTestSets) {
    KelvaneHost* h = add("alpha");
    // Only the left and right levels are set; the other two outputs come back as 0.
    chain().set_meter("capture", 0.25f, 0.75f);
    float l = -1, r = -1, a = -1, b = -1;
    h->table->dsp_get_meter(h, "capture", &l, &r, &a, &b);
    EXPECT_THAT((std::vector<float>{l, r, a, b}), ElementsAre(0.25f, 0.75f, 0.0f, 0.0f));
    // An unknown bus writes zeros instead of faulting, and it still counts as a read.
    h->table->dsp_get_meter(h, "music", &l, &r, &a, &b);
    EXPECT_THAT((std::vector<float>{l, r}), ElementsAre(0.0f, 0.0f));
    EXPECT_EQ(chain().reads().meter, 2);
    // A null output pointer is a fault, even when the bus exists.
    h->table->dsp_get_meter(h, "playback", &l, nullptr, &a, &b);
    expect_fault("dsp_get_meter", "null level output");
}

TEST_F(EffectChainOpsTest, MissingTextsAreFaults) {
    KelvaneHost* h = add("alpha");
    // A null bus text returns 0 and records a fault that mentions "bus"; a null parameter name
    // does the same with "parameter".
    EXPECT_EQ(h->table->dsp_insert_effect(h, nullptr, "eq", 0), 0);
    expect_fault("dsp_insert_effect", "bus");
    h->table->dsp_set_param(h, 1, nullptr, 0.0f);
    expect_fault("dsp_set_param", "parameter");
    // The dump shows that neither faulted call changed anything. Effect 1 keeps its default
    // parameters, and both buses keep their 0.5 meters.
    EXPECT_THAT(chain().dump(), ElementsAre("bus playback meter 0.5 0.5", "  0: effect 1 eq on high=0 low=0 mid=0",
                                            "  1: effect 2 compressor on attack=10 ratio=4 release=100 threshold=-18",
                                            "bus capture meter 0.5 0.5"));
}

}  // namespace
}  // namespace kelvane::devhost::testing
