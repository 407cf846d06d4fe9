// Start-up and shut-down of the plug-in: the effect list, the start-up line,
// the shader folder from the configuration, and what shut-down leaves behind.
#include <gmock/gmock.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "devhost/core/host_table.h"
#include "lumetta/effects/builtin_effects.h"
#include "lumetta/effects/layer_name.h"
#include "lumetta/plugin/config_text.h"
#include "tests/lumetta/lumetta_fixture.h"
#include "tests/support/scoped_env.h"

namespace kelvane::plugin::lumetta::testing {
namespace {

using devhost::ConfigStore;
using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The seventeen built-in effects in the order the plug-in lists them; the expected lists in the
// cases are made from this one.
const std::vector<std::string> kAllNames = {
    "CRT",      "Scanlines",      "Film Grain",     "Pixelate",        "Chromatic Aberration",
    "Glitch",   "Matrix Rain",    "Cursor Glow",    "Cursor Trail",    "Ambient Pulse",
    "Vignette", "Ghosting",       "Scrollbar Glow", "Scrollbar Pulse", "Scrollbar Rainbow",
    "Bloom",    "Background Blur"};

using kelvane::test_support::ScopedEnv;

class StartupTest : public LumettaTest {};

// Each case rebuilds the host, sets which creations the test host refuses and whether GL loads,
// then starts the plug-in with init held back, so that init can be run here and its result
// checked.
TEST_F(StartupTest, TheEffectListFollowsWhatCompiled) {
    struct Case {
        const char* what;
        std::vector<std::string> refused;  // "*": every name
        bool gl = true;
        int32_t init_result;
        std::vector<std::string> names;
        std::vector<std::string> lines;  // among the plug-in's log lines
    };
    // CRT comes first, so dropping the first element gives the list without it.
    std::vector<std::string> without_crt(kAllNames.begin() + 1, kAllNames.end());
    std::vector<std::string> without_bloom = kAllNames;
    std::erase(without_bloom, "Bloom");
    // If every creation is refused, init returns -1 and logs each failure: single-pass effects
    // with their layer, multi-pass ones without. "no GL" fails before any effect is created.
    const std::vector<Case> cases = {
        {"all compile", {}, true, 0, kAllNames, {"INFO Loaded 17 effects (17 builtin)"}},
        {"CRT refused",
         {"CRT"},
         true,
         0,
         without_crt,
         {"ERROR FAIL create 'CRT' (layer=1): creation of \"CRT\" refused by the test host",
          "INFO Loaded 16 effects (16 builtin)"}},
        {"Bloom refused",
         {"Bloom"},
         true,
         0,
         without_bloom,
         {"ERROR FAIL create multi-pass 'Bloom': creation of \"Bloom\" refused by the test host",
          "INFO Loaded 16 effects (16 builtin)"}},
        {"all refused",
         {"*"},
         true,
         -1,
         {},
         {"ERROR FAIL create 'Scrollbar Rainbow' (layer=3): creation of \"Scrollbar Rainbow\" refused by the test host",
          "ERROR FAIL create multi-pass 'Background Blur': creation of \"Background Blur\" refused by the test host",
          "ERROR No effects compiled successfully"}},
        {"no GL", {}, false, -1, {}, {"ERROR Failed to load GL function pointers"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's host is rebuilt inside the loop, so refusals and options from one case do
        // not carry over to the next.
        TearDown();  // a fresh host for each case
        options.gl = c.gl;
        for (const std::string& name : c.refused) {
            // "*" makes the host refuse every creation; any other name refuses only that effect.
            if (name == "*") fx().refuse_all_creation(true);
            else fx().refuse_creation_of(name);
        }
        PluginOptions o;
        o.init = false;
        Plugin& p = start(o);
        // roster().init reports success exactly when the plug-in's init returned 0.
        EXPECT_EQ(host().roster().init(p), c.init_result == 0);
        EXPECT_EQ(p.init_result(), c.init_result);
        std::vector<std::string> lines = log_lines();
        for (const std::string& line : c.lines) EXPECT_THAT(lines, Contains(line));
        // A failed init leaves no plug-in state and no effects on the host.
        if (c.init_result != 0) {
            EXPECT_EQ(fx_state(), nullptr);
            EXPECT_TRUE(fx().effects().empty());
            continue;
        }
        ASSERT_NE(fx_state(), nullptr);
        std::vector<std::string> names;
        // Built-in entries have an empty path and an mtime of 0, and each id names a host effect
        // with the same name.
        for (const EffectEntry& e : fx_state()->effects) {
            names.push_back(e.name);
            EXPECT_TRUE(e.builtin);
            EXPECT_TRUE(e.path.empty());
            EXPECT_EQ(e.mtime, 0u);
            ASSERT_NE(fx().effect(e.id), nullptr);
            EXPECT_EQ(fx().effect(e.id)->name, e.name);
        }
        EXPECT_THAT(names, ElementsAreArray(c.names));
        // After a good start, the first compiled effect is current, no parameter window is open
        // (id -1) and params_effect is 0.
        EXPECT_EQ(fx_state()->current_index, 0);
        EXPECT_EQ(fx_state()->effects[0].name, c.names[0]);
        EXPECT_EQ(fx_state()->params_window_id(), -1);
        EXPECT_EQ(fx_state()->params_effect, 0u);
        EXPECT_EQ(fx().effects().size(), c.names.size());
    }
}

// The expected layer is worked out from the name: rfind(prefix, 0) == 0 tests for a prefix, so any
// "Scrollbar..." name goes to the scrollbar layer and any "Cursor..." name to the cursor layer.
TEST_F(StartupTest, LayersOfTheList) {
    start();
    for (const EffectEntry& e : fx_state()->effects) {
        int32_t want = e.name == "Vignette" || e.name == "Ghosting"               ? kLayerComposite
                       : e.name.rfind("Scrollbar", 0) == 0                        ? kLayerScrollbar
                       : e.name.rfind("Cursor", 0) == 0                           ? kLayerCursor
                       : e.name == "Ambient Pulse" || e.name == "Background Blur" ? kLayerBackground
                                                                                  : kLayerContent;
        EXPECT_EQ(e.layer, want) << e.name;
    }
}

// Each case rebuilds the host and sets the environment before start, because the shader folder is
// chosen while the plug-in starts.
TEST_F(StartupTest, TheShaderFolderComesFromTheConfigurationOrTheApplicationDataFolder) {
    struct Case {
        const char* what;
        std::optional<std::string> config;   // the section's text; none: no section
        std::optional<std::string> appdata;  // none: unset
        std::string folder;                  // empty: none
    };
    // Every folder the plug-in is given lies in the test's own folder: it
    // looks for shader files in the one it takes.
    const std::string appdata = app_data_dir();
    const std::string fallback = appdata + "/kelvane/plugins/lumetta/shaders";
    // section("", "/fx") gives {"shader_dir":"<appdata>/fx"}; a non-empty before goes in ahead of
    // the member, as in the "named inside another value" case.
    const auto section = [&](const std::string& before, const std::string& folder) {
        return "{" + before + R"("shader_dir":")" + appdata + folder + "\"}";
    };
    const std::vector<Case> cases = {
        {"a value", section("", "/fx"), appdata, appdata + "/fx"},
        {"an empty value", R"({"shader_dir":""})", appdata, fallback},
        {"no key", R"({"other":1})", appdata, fallback},
        {"no section", std::nullopt, appdata, fallback},
        {"named inside another value", section(R"("a":"shader_dir",)", "/x"), appdata, appdata + "/x"},
        {"escapes", section("", R"(/C:\\fx \"q\")"), appdata, appdata + "/C:\\fx \"q\""},
        {"a trailing slash on the folder", std::nullopt, appdata + "/", fallback},
        {"no application-data folder", std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        // XDG_DATA_HOME and HOME are cleared as well, so in these cases APPDATA is the only source
        // other than the configuration.
        ScopedEnv appdata_env("APPDATA", c.appdata ? c.appdata->c_str() : nullptr);
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        // The section is written with kConfigReplace before start so that init reads it.
        if (c.config) {
            ASSERT_EQ(host().service<ConfigStore>().write("lumetta", *c.config, kConfigReplace),
                      devhost::ConfigWrite::stored);
        }
        start();
        ASSERT_NE(fx_state(), nullptr);
        EXPECT_EQ(fx_state()->shader_dir, c.folder);
        // An empty folder must produce no "Shader directory" line at all, not even one with an
        // empty value.
        if (c.folder.empty()) {
            for (const std::string& line : log_lines()) EXPECT_THAT(line, Not(HasSubstr("Shader directory")));
        } else {
            EXPECT_THAT(log_lines(), Contains("INFO Shader directory: " + c.folder));
        }
    }
}

// A value that is an array, not a string, falls back to the default folder and logs exactly one
// warning, which quotes the raw value and the fallback.
TEST_F(StartupTest, AShaderFolderThatIsNoTextIsToldOnce) {
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    ASSERT_EQ(host().service<ConfigStore>().write("lumetta", R"({"shader_dir":["/fx"]})", kConfigReplace),
              devhost::ConfigWrite::stored);
    start();
    const std::string fallback = app_data_dir() + "/kelvane/plugins/lumetta/shaders";
    EXPECT_EQ(fx_state()->shader_dir, fallback);
    std::vector<std::string> warnings;
    for (const std::string& line : log_lines()) {
        if (line.rfind("WARN ", 0) == 0) warnings.push_back(line);
    }
    EXPECT_EQ(warnings,
              std::vector<std::string>{R"(WARN Configuration key "shader_dir": ["/fx"] is not a text in double )"
                                       R"(quotes; using ")" +
                                       fallback + "\""});
}

// The stored folder keeps all its bytes; only the log line is cut, and it ends after the 492
// letters instead of holding half of a two-byte character.
TEST_F(StartupTest, ALongLogLineIsCutOnACharacterBoundary) {
    // "Shader directory: " and 492 letters fill 510 of the 511 bytes; the "é" after them does not fit.
    std::string folder = std::string(492, 'a') + "\xC3\xA9\xC3\xA9";
    ASSERT_EQ(host().service<ConfigStore>().write("lumetta", R"({"shader_dir":")" + folder + R"("})", kConfigReplace),
              devhost::ConfigWrite::stored);
    start();
    EXPECT_EQ(fx_state()->shader_dir, folder);
    EXPECT_THAT(log_lines(), Contains("INFO Shader directory: " + std::string(492, 'a')));
}

// The cases show that the lookup skips blanks around the colon and ignores the key's name inside a
// value or as part of a longer key. A number or an unclosed string gives "", \/ decodes to /, and
// an empty or null text or a null key gives "".
TEST(ConfigGetString, FindsAMemberByItsNameAndDecodesItsString) {
    struct Case {
        const char* text;
        const char* key;
        std::string want;
    };
    const Case cases[] = {
        {R"({"shader_dir":"/a"})", "shader_dir", "/a"},
        {R"({ "shader_dir" :	"/a b" })", "shader_dir", "/a b"},
        {R"({"a":"shader_dir","shader_dir":"/x"})", "shader_dir", "/x"},
        {R"({"a":"shader_dir"})", "shader_dir", ""},
        {R"({"shader_dir":5,"b":"/y"})", "shader_dir", ""},
        {R"({"shader_dir":"unclosed)", "shader_dir", ""},
        {R"({"shader_dir":"a\"b\\c\/d\n"})", "shader_dir", "a\"b\\c/d\n"},
        {R"({"shader_dirs":"/no","shader_dir":"/yes"})", "shader_dir", "/yes"},
        {R"({"shader_dir":""})", "shader_dir", ""},
        {"", "shader_dir", ""},
        {nullptr, "shader_dir", ""},
        {R"({"shader_dir":"/a"})", nullptr, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(config_get_string(c.text, c.key), c.want) << (c.text ? c.text : "(null)");
}

// The default folder appends kelvane/plugins/lumetta/shaders to APPDATA.
TEST(DefaultShaderFolder, IsUnderTheApplicationDataFolder) {
    ScopedEnv appdata("APPDATA", "/data/app");
    EXPECT_EQ(default_shader_dir(), "/data/app/kelvane/plugins/lumetta/shaders");
}

// get_info fills the caller's struct and returns the same pointer; reserved_ is preset so the test
// can see that it is left alone. The descriptor provides init, shutdown, on_frame and get_info,
// and no state saving or panel.
TEST(PluginInfo, NamesThePlugIn) {
    PluginInfo info{};
    info.reserved_ = 0xabcd;
    EXPECT_EQ(lumetta_descriptor().get_info(&info), &info);
    EXPECT_EQ(info.api_version, 16u);
    EXPECT_EQ(info.reserved_, 0xabcdu);  // not written
    EXPECT_STREQ(info.name, "lumetta");
    EXPECT_STREQ(info.version, "0.1.0");
    EXPECT_STREQ(info.description, "Built-in post-processing shader effects with hot-reload");
    EXPECT_NE(info.author, nullptr);
    const PluginDescriptor& d = lumetta_descriptor();
    EXPECT_NE(d.init, nullptr);
    EXPECT_NE(d.shutdown, nullptr);
    EXPECT_NE(d.on_frame, nullptr);
    EXPECT_NE(d.get_info, nullptr);
    EXPECT_EQ(d.save_state, nullptr);
    EXPECT_EQ(d.load_state, nullptr);
    EXPECT_EQ(d.create_panel, nullptr);
}

// Host calls seen through a wrapped table, in order.
std::vector<std::string> g_calls;
// These keep the host's own functions, which adjust_table stores before start, so the recorders
// can pass each call on after logging it.
decltype(KelvaneHostTable::detach_effect) g_detach = nullptr;
decltype(KelvaneHostTable::destroy_effect) g_destroy = nullptr;

// Each call is logged and then forwarded, so the host still detaches and destroys for real and its
// state stays consistent.
void record_detach(KelvaneHost* h, uint32_t effect, int32_t pane, int32_t layer) {
    g_calls.push_back("detach " + std::to_string(effect) + " " + std::to_string(pane) + " " + std::to_string(layer));
    g_detach(h, effect, pane, layer);
}
void record_destroy(KelvaneHost* h, uint32_t effect) {
    g_calls.push_back("destroy " + std::to_string(effect));
    g_destroy(h, effect);
}

// Shut-down must make both detaches first: Vignette on pane one at layer -1 (composite) and Bloom
// on pane two at layer 1 (content). After them comes one destroy per entry, in the order of the
// effect list.
TEST_F(StartupTest, ShutDownDetachesEveryPaneThenDestroysTheListInOrder) {
    g_calls.clear();
    fx().refuse_creation_of("CRT");  // the list need not start at the first id
    PluginOptions o;
    o.adjust_table = [](KelvaneHostTable& t) {
        g_detach = t.detach_effect;
        g_destroy = t.destroy_effect;
        t.detach_effect = record_detach;
        t.destroy_effect = record_destroy;
    };
    Plugin& p = start(o);
    int32_t one = fx().add_pane();
    int32_t two = fx().add_pane();
    apply("Vignette", one);
    apply("Bloom", two);
    std::vector<std::string> want_destroys;
    for (const EffectEntry& e : fx_state()->effects) want_destroys.push_back("destroy " + std::to_string(e.id));
    std::vector<std::string> want_detaches = {
        "detach " + std::to_string(entry("Vignette").id) + " " + std::to_string(one) + " -1",
        "detach " + std::to_string(entry("Bloom").id) + " " + std::to_string(two) + " 1"};

    host().roster().shutdown(p);
    // Two detaches and then one destroy for each listed effect, and no other host calls of these
    // two kinds.
    ASSERT_EQ(g_calls.size(), 2 + want_destroys.size());
    EXPECT_THAT(std::vector<std::string>(g_calls.begin(), g_calls.begin() + 2),
                ::testing::UnorderedElementsAreArray(want_detaches));  // the map's order is its own
    EXPECT_THAT(std::vector<std::string>(g_calls.begin() + 2, g_calls.end()), ElementsAreArray(want_destroys));
    EXPECT_EQ(fx_state(), nullptr);
    EXPECT_TRUE(fx().effects().empty());
    EXPECT_EQ(log_lines().back(), "INFO Lumetta shut down");

    // A second shut-down finds no plug-in object and calls nothing.
    g_calls.clear();
    size_t lines = log_lines().size();
    // Shutdown and on_frame are called straight through the descriptor after the plug-in is gone;
    // neither may call the host or write to the log.
    lumetta_descriptor().shutdown(p.host_object());
    lumetta_descriptor().on_frame(p.host_object(), 0.5);
    EXPECT_THAT(g_calls, IsEmpty());
    EXPECT_EQ(log_lines().size(), lines);
}

}  // namespace
}  // namespace kelvane::plugin::lumetta::testing
