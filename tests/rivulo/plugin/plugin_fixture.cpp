#include "tests/rivulo/plugin/plugin_fixture.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "dusklet/dusklet_control.h"
#include "rivulo/plugin/plugin_commands.h"
#include "tests/support/dusklet_faults.h"
#include "tests/support/wait_until.h"

namespace rivulo_plugin_test {

using namespace kelvane::devhost;
using kelvane::plugin::rivulo::testing::ScopedEnv;

void RivuloPluginTest::SetUp() {
    dusklet_control_reset();
    options.gl = false;
    ytdlp_path_ = bin_.write_script("yt-dlp", "echo 2025.01.15");
    path_ = std::make_unique<ScopedEnv>("PATH", bin_.path().c_str());
}

void RivuloPluginTest::TearDown() {
    DevhostTest::TearDown();  // shuts the plug-in down while the stand-in still counts
    EXPECT_EQ(dusklet_control_check_leaks(), 0);
    for (const std::string& fault : take_bridge_faults()) ADD_FAILURE() << "dusklet fault: " << fault;
    dusklet_control_reset();
    path_.reset();
}

void RivuloPluginTest::set_config(const std::string& json) {
    const ConfigWrite r = host().service<ConfigStore>().write("rivulo", json, kConfigReplace);
    ASSERT_EQ(r, ConfigWrite::stored) << describe(r);
}

void RivuloPluginTest::without_ytdlp() {
    path_.reset();
    path_ = std::make_unique<ScopedEnv>("PATH", empty_.path().c_str());
}

void RivuloPluginTest::ytdlp_plays_test_media() {
    const std::string gate = bin_.file("resolves-released");
    const std::string media = RIVULO_TEST_MEDIA_DIR;
    ytdlp_path_ = bin_.write_script(
        "yt-dlp",
        "case \"$1\" in --version) echo 2025.01.15; exit 0;; esac\n"
        "for a in \"$@\"; do url=\"$a\"; done\n"
        "case \"$url\" in *hold*) n=0; while [ ! -e '" +
            gate +
            "' ] && [ $n -lt 500 ]; do "
            "sleep 0.02; n=$((n+1)); done;; esac\n"
            "case \"$url\" in *fail*) echo 'ERROR: Unsupported URL' >&2; : > '" +
            bin_.file("failed-once") +
            "'; exit 1;; "
            "esac\n"
            "name=${url##*/}\n"
            "printf '{\"title\":\"%s\",\"formats\":[{\"format_id\":\"0\",\"url\":\"%s/%s\",\"height\":120,"
            "\"vcodec\":\"avc1\",\"acodec\":\"mp4a\"}]}\\n' \"$name\" '" +
            media + "' \"$name\"");
}

void RivuloPluginTest::ytdlp_runs(const std::string& body) {
    ytdlp_path_ = bin_.write_script("yt-dlp",
                                    "case \"$1\" in --version) echo 2025.01.15; exit 0;; esac\n"
                                    "for a in \"$@\"; do url=\"$a\"; done\n" +
                                        body);
}

bool RivuloPluginTest::resolve_failed_once() const {
    return std::filesystem::exists(bin_.file("failed-once"));
}

void RivuloPluginTest::release_resolves() {
    bin_.write("resolves-released", "");
}

void RivuloPluginTest::bridge_connects_at_start() {
    char error[512] = {};
    const char* catalogue =
        R"({"tracks":[{"uri":"spotify:track:t01","name":"Harbour Song","artist":"The Kelps","duration_ms":61000}],)"
        R"("liked":["spotify:track:t01"],"library":["spotify:track:t01"]})";
    ASSERT_EQ(dusklet_control_set_catalogue(catalogue, error, sizeof error), 0) << error;
    char credentials[4096] = {};
    ASSERT_EQ(dusklet_control_issue_credentials(credentials, sizeof credentials), 0);
    ASSERT_EQ(host().service<Vault>().set("plugin/spotify", "credentials", credentials).code, 1);
}

Plugin& RivuloPluginTest::start(const TableAdjust& adjust) {
    PluginOptions o;
    o.name = "rivulo";
    o.adjust_table = adjust;
    std::string error;
    plugin_ = host().roster().add(rivulo_descriptor(), o, &error);
    if (plugin_ == nullptr) {
        ADD_FAILURE() << error;
        std::abort();
    }
    EXPECT_EQ(plugin_->state(), PluginState::running) << "init did not return 0";
    return *plugin_;
}

KelvaneHost* RivuloPluginTest::host_object() {
    return plugin_ != nullptr ? plugin_->host_object() : nullptr;
}

RivuloPlugin* RivuloPluginTest::object() {
    return kelvane::plugin::rivulo::active_plugin();
}

std::optional<std::string> RivuloPluginTest::config() {
    return host().service<ConfigStore>().section("rivulo");
}

std::vector<std::string> RivuloPluginTest::rivulo_log() {
    std::vector<std::string> out;
    for (const LogLine& l : host().service<LogBook>().lines()) {
        if (l.source == "rivulo") out.push_back(std::string(level_marker(l.level)) + " " + l.message);
    }
    return out;
}

bool RivuloPluginTest::logged(const std::string& line) {
    const auto lines = rivulo_log();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

int RivuloPluginTest::count_lines_with(const std::string& text) {
    int n = 0;
    for (const std::string& l : rivulo_log()) n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
}

bool RivuloPluginTest::run(const char* command) {
    return host().calls().run_command(command);
}

kelvane::plugin::rivulo::PanelEntry& RivuloPluginTest::open_panel() {
    const size_t before = panel_count();
    EXPECT_EQ(host().calls().create_panel(*plugin_), std::optional<int32_t>(0));
    if (panel_count() != before + 1) {
        ADD_FAILURE() << "no panel opened";
        std::abort();
    }
    return entry(before);
}

kelvane::plugin::rivulo::PanelEntry& RivuloPluginTest::entry(size_t index) {
    RivuloPlugin* p = object();
    if (p == nullptr || index >= p->panels.size()) {
        ADD_FAILURE() << "no panel entry " << index;
        std::abort();
    }
    return *p->panels[index];
}

size_t RivuloPluginTest::panel_count() {
    return object() != nullptr ? object()->panels.size() : 0;
}

bool RivuloPluginTest::frames_until(const std::function<bool()>& pred, double dt) {
    return kelvane::test_support::wait_until([&] {
        host().frames().run(dt);
        return pred();
    });
}

std::vector<std::string> take_bridge_faults() {
    return kelvane::test_support::take_dusklet_faults();
}

}  // namespace rivulo_plugin_test
