// The murmel library itself in the development host, with the real transport
// kept on this machine (announces to 127.255.255.255).
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <sys/stat.h>

#include "devhost/host_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace murmel_test {

using kelvane::devhost::CommandRegistry;
using kelvane::devhost::LogBook;
using kelvane::test_support::ScopedEnv;
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// Points APPDATA and XDG_RUNTIME_DIR at a fresh temp folder, so the plugin's data and runtime
// files land there, and keeps broadcasts on loopback. The ScopedEnv members are declared after the
// folder they use.
class MurmelPlugin : public kelvane::devhost::testing::DevhostTest {
protected:
    kelvane::test_support::TempDir data{"murmel-plugin"};
    ScopedEnv appdata{"APPDATA", data.path().c_str()};
    ScopedEnv running_state{"XDG_RUNTIME_DIR", data.path().c_str()};
    ScopedEnv broadcast{"KELVANE_MURMEL_BROADCAST", "127.255.255.255"};

    // Keeps only the message text of log lines whose source is murmel.
    std::vector<std::string> murmel_lines() {
        std::vector<std::string> texts;
        for (const auto& line : host().service<LogBook>().lines())
            if (line.source == "murmel") texts.push_back(line.message);
        return texts;
    }
};

TEST_F(MurmelPlugin, DescriptorIsCompleteAndStable) {
    const std::string path = std::string(KELVANE_PLUGIN_DIR) + "/murmel.so";
    // The built plugin is loaded straight from the plugin folder. RTLD_NOW makes unresolved
    // symbols fail here rather than at first use.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Entry = const PluginDescriptor* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(library, "kelvane_plugin_init"));
    ASSERT_NE(entry, nullptr);
    const PluginDescriptor* d = entry();
    // Repeated calls to the entry point return the same descriptor.
    EXPECT_EQ(d, entry());
    EXPECT_NE(d->init, nullptr);
    EXPECT_NE(d->shutdown, nullptr);
    EXPECT_NE(d->on_frame, nullptr);
    EXPECT_NE(d->save_state, nullptr);
    EXPECT_NE(d->load_state, nullptr);
    EXPECT_NE(d->create_panel, nullptr);
    PluginInfo info{};
    // get_info works before init and returns the pointer it was given.
    ASSERT_EQ(d->get_info(&info), &info);  // before init
    EXPECT_EQ(info.api_version, 16u);
    EXPECT_STREQ(info.name, "murmel");
    EXPECT_STREQ(info.version, "0.4.0");
    EXPECT_STREQ(info.description, "murmel plugin with conversations and local history");
    dlclose(library);
}

TEST_F(MurmelPlugin, RunsInTheHostAndShutsDownCleanly) {
    kelvane::devhost::PluginOptions without_widgets;
    // The widget-panel entry is removed, so the plugin runs without a panel.
    without_widgets.adjust_table = [](KelvaneHostTable& t) { t.create_widget_panel = nullptr; };
    kelvane::devhost::Plugin& p = load("murmel.so", without_widgets);
    ASSERT_EQ(p.init_result(), 0);
    host().frames().run(3, 0.05);
    EXPECT_EQ(host().calls().create_panel(p), std::optional<int32_t>(0));
    // With nothing to save, save_state returns an empty JSON object.
    EXPECT_EQ(host().calls().save_state(p, 1), std::optional<std::string>("{}"));
    std::vector<std::string> lines = murmel_lines();
    EXPECT_THAT(lines, Contains(HasSubstr("Store opened: " + data.path())));
    EXPECT_THAT(lines, Contains(StartsWith("transport started OK: ")));
    EXPECT_THAT(lines, Contains(HasSubstr("transport: Murmel online. Listening on TCP port ")));
    // "murmel initialized" is the last line init logs, after the store and transport lines.
    EXPECT_EQ(lines.back(), "murmel initialized");
    EXPECT_EQ(host().service<CommandRegistry>().all().size(), 8u);
    host().roster().unload(p);
    // Unloading removes all eight commands the plugin registered.
    EXPECT_TRUE(host().service<CommandRegistry>().all().empty());
}

// murmel saves its configuration at quit. Into a file the host refused at
// start for its mode, that save is refused for the cause start-up already
// told: the quit adds no line of its own, and the file stays as it was.
TEST_F(MurmelPlugin, QuittingSaysNothingMoreAboutAConfigurationOpenToOthers) {
    const std::string config = data.write("profile/config.json", "{\"murmel\":{\"room\":\"lobby\"}}");
    // Mode 0644 leaves the profile's config readable by others. The host reports this and ignores
    // every section in the file.
    ASSERT_EQ(::chmod(config.c_str(), 0644), 0);
    options.profile_dir = data.path() + "/profile";
    kelvane::devhost::PluginOptions without_widgets;
    without_widgets.adjust_table = [](KelvaneHostTable& t) { t.create_widget_panel = nullptr; };
    kelvane::devhost::Plugin& p = load("murmel.so", without_widgets);
    ASSERT_EQ(p.init_result(), 0);
    EXPECT_THAT(host().profile().problems(), ElementsAre(HasSubstr("every section in it is ignored")));
    host().roster().unload(p);
    // No source logs an error, neither at load nor at unload.
    for (const auto& line : host().service<LogBook>().lines()) {
        EXPECT_NE(line.level, kelvane::devhost::LogLevel::error) << line.source << ": " << line.message;
    }
    // The config file keeps its exact contents after quit.
    EXPECT_EQ(kelvane::test_support::read_file(config), "{\"murmel\":{\"room\":\"lobby\"}}");
}

}  // namespace
}  // namespace murmel_test
