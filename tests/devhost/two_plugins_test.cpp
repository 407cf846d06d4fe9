// Two plug-ins side by side: each writes its own configuration section and
// vault namespace through its own host object.
#include <gmock/gmock.h>

#include "devhost/host_fixture.h"
#include "tests/support/temp_dir.h"

namespace kelvane::devhost::testing {
namespace {

using kelvane::test_support::make_temp_dir;
using kelvane::test_support::read_file;
using kelvane::test_support::remove_tree;

// DevhostTest supplies load, host and user. These tests need nothing more.
class TwoPluginsTest : public DevhostTest {};

TEST_F(TwoPluginsTest, ConfigurationWritesLandInTheCallersSection) {
    // Each loaded plug-in gets its own host object, and the host uses that object to tell which
    // plug-in is calling.
    Plugin& a = load("devhost_probe.so");
    Plugin& b = load("devhost_probe_b.so");
    EXPECT_NE(a.host_object(), b.host_object());
    // The command is addressed by plug-in name and a dot. Only plug-in b writes, so a's section
    // must stay absent.
    ASSERT_TRUE(host().calls().run_command("devhost_probe_b.write_config"));
    EXPECT_FALSE(host().service<ConfigStore>().section("devhost_probe"));
    EXPECT_EQ(host().service<ConfigStore>().section("devhost_probe_b"),
              std::optional<std::string>("{\"greeting\":\"hello\",\"pings\":0}"));

    // A merge from the first plug-in's slider touches only its own section.
    ASSERT_EQ(host().calls().create_panel(a), 0);
    ASSERT_EQ(host().calls().create_panel(b), 0);
    WidgetQuery q;
    q.kind = WidgetKind::slider;
    q.panel = 0;
    // Sliding a's widget to 3 merges {"level":3} into a's section. b's earlier text is left
    // exactly as it was.
    ASSERT_TRUE(user().slide(find_widget(host(), q), 3));
    EXPECT_EQ(host().service<ConfigStore>().section("devhost_probe"), std::optional<std::string>("{\"level\":3}"));
    EXPECT_EQ(host().service<ConfigStore>().section("devhost_probe_b"),
              std::optional<std::string>("{\"greeting\":\"hello\",\"pings\":0}"));
    // The panel dump names its owner, which confirms that panel 1 is b's.
    EXPECT_EQ(dump_panel(host(), 1).find("plugin=devhost_probe_b") != std::string::npos, true);
}

TEST_F(TwoPluginsTest, SectionsAndSecretsSurviveARestartWithAProfile) {
    // With a profile directory the configuration, vault and log are kept on disk, so a later host
    // can read them back.
    std::string dir = make_temp_dir();
    options.profile_dir = dir;
    load("devhost_probe.so");
    load("devhost_probe_b.so");
    ASSERT_TRUE(host().calls().run_command("devhost_probe.write_config"));
    ASSERT_TRUE(host().calls().run_command("devhost_probe_b.store_secret"));
    // TearDown ends the first host. The next load then starts a fresh host with the same options
    // and therefore the same profile.
    TearDown();  // a second host on the same profile
    load("devhost_probe.so");
    // Only plug-in a is loaded now. Its config text is read back from the profile, and b's secret
    // is still in the vault under b's namespace.
    EXPECT_TRUE(host().service<LogBook>().contains("devhost_probe", "config: {\"greeting\":\"hello\",\"pings\":0}"));
    EXPECT_EQ(host().service<Vault>().peek("plugin/devhost_probe_b", "token"),
              std::optional<std::string>("s3cret-devhost_probe_b"));
    // The log file sits under the profile directory, and its lines carry the level and the
    // plug-in's name.
    std::string log = read_file(dir + "/logs/kelvane.log");
    EXPECT_THAT(log, ::testing::HasSubstr(" INFO [devhost_probe] config: "));
    // The host is shut down before its profile directory is removed.
    TearDown();
    remove_tree(dir);
}

TEST_F(TwoPluginsTest, ASecondCopyUnderTheSameNameIsRefused) {
    load("devhost_probe.so");
    std::string error;
    // The same file loaded a second time is refused because a plug-in of that name is already in
    // the roster.
    EXPECT_EQ(host().roster().load(KELVANE_PLUGIN_DIR "/devhost_probe.so", {}, &error), nullptr);
    EXPECT_THAT(error, ::testing::HasSubstr("loaded already"));
    // A path that cannot be opened fails with its own message.
    EXPECT_EQ(host().roster().load("/nonexistent/plugin.so", {}, &error), nullptr);
    EXPECT_THAT(error, ::testing::HasSubstr("cannot load"));
}

}  // namespace
}  // namespace kelvane::devhost::testing
