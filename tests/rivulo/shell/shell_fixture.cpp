#include "tests/rivulo/shell/shell_fixture.h"

#include <algorithm>

#include "dusklet/dusklet_control.h"
#include "rivulo/shell/plugin_commands.h"
#include "rivulo/shell/plugin_descriptor.h"

namespace rivulo_shell_test {

using namespace kelvane::devhost;
using kelvane::plugin::rivulo::testing::ScopedEnv;

void ShellTest::SetUp() {
    dusklet_control_reset();
    options.gl = false;
    ytdlp_path_ = bin_.write_script("yt-dlp", "echo 2025.01.15");
    path_ = std::make_unique<ScopedEnv>("PATH", bin_.path().c_str());
}

void ShellTest::TearDown() {
    DevhostTest::TearDown();  // shuts the plug-in down while the stand-in still counts
    EXPECT_EQ(dusklet_control_check_leaks(), 0);
    for (const std::string& fault : take_bridge_faults()) ADD_FAILURE() << "dusklet fault: " << fault;
    dusklet_control_reset();
    path_.reset();
}

void ShellTest::set_config(const std::string& json) {
    const ConfigWrite r = host().config().write("rivulo", json, kConfigReplace);
    ASSERT_EQ(r, ConfigWrite::stored) << describe(r);
}

void ShellTest::without_ytdlp() {
    path_.reset();
    path_ = std::make_unique<ScopedEnv>("PATH", empty_.path().c_str());
}

void ShellTest::bridge_connects_at_start() {
    char error[512] = {};
    const char* catalogue =
        R"({"tracks":[{"uri":"spotify:track:t01","name":"Harbour Song","artist":"The Kelps","duration_ms":61000}],)"
        R"("liked":["spotify:track:t01"],"library":["spotify:track:t01"]})";
    ASSERT_EQ(dusklet_control_set_catalogue(catalogue, error, sizeof error), 0) << error;
    char credentials[4096] = {};
    ASSERT_EQ(dusklet_control_issue_credentials(credentials, sizeof credentials), 0);
    ASSERT_EQ(host().vault().set("plugin/spotify", "credentials", credentials).code, 1);
}

Plugin& ShellTest::start(const TableAdjust& adjust) {
    PluginOptions o;
    o.name = "rivulo";
    o.adjust_table = adjust;
    std::string error;
    plugin_ = host().add_plugin(kelvane::plugin::rivulo::rivulo_descriptor(), o, &error);
    if (plugin_ == nullptr) {
        ADD_FAILURE() << error;
        std::abort();
    }
    EXPECT_EQ(plugin_->state(), PluginState::running) << "init did not return 0";
    return *plugin_;
}

KelvaneHost* ShellTest::host_object() {
    return plugin_ != nullptr ? plugin_->host_object() : nullptr;
}

RivuloPlugin* ShellTest::object() {
    return kelvane::plugin::rivulo::active_plugin();
}

std::optional<std::string> ShellTest::config() {
    return host().config().section("rivulo");
}

std::vector<std::string> ShellTest::rivulo_log() {
    std::vector<std::string> out;
    for (const LogLine& l : host().log().lines()) {
        if (l.source == "rivulo") out.push_back(std::string(level_marker(l.level)) + " " + l.message);
    }
    return out;
}

bool ShellTest::logged(const std::string& line) {
    const auto lines = rivulo_log();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

int ShellTest::count_lines_with(const std::string& text) {
    int n = 0;
    for (const std::string& l : rivulo_log()) n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
}

bool ShellTest::run(const char* command) {
    return host().run_command(command);
}

std::vector<std::string> take_bridge_faults() {
    std::vector<std::string> out;
    const int32_t count = dusklet_control_fault_count();
    for (int32_t i = 0; i < count; ++i) {
        char text[1024] = {};
        dusklet_control_fault_text(i, text, sizeof text);
        out.emplace_back(text);
    }
    dusklet_control_clear_faults();
    return out;
}

}  // namespace rivulo_shell_test
