#pragma once
// A LogMonitor driven directly, on a host object of the development host: an
// in-process plug-in lends its host object, so every call the monitor makes
// goes through the host's real operations and checks.
#include <memory>
#include <string>
#include <vector>

#include "devhost/host_fixture.h"
#include "tallyo/plugin/log_monitor.h"
#include "tests/support/temp_dir.h"
#include "tests/tallyo/file_changes.h"

namespace kelvane::plugin::tallyo::testing {

class MonitorTest : public devhost::testing::DevhostTest {
protected:
    // tallyo draws nothing: loading the GL driver would be most of each test's time.
    MonitorTest() { options.gl_start = devhost::GlStart::on_demand; }

    LogMonitor& monitor();
    KelvaneHost* host_object();
    // The texts of the monitor's lines.
    std::vector<std::string> line_texts();
    // Warnings logged with the plug-in's source, in order.
    std::vector<std::string> warnings();
    std::vector<std::string> infos();

    test_support::TempDir dir{"tallyo-test"};
    devhost::PluginOptions lender_options;  // set before the first monitor() call
    FileReader reader = &read_file_bytes;   // likewise

    void TearDown() override {
        monitor_.reset();
        DevhostTest::TearDown();
    }

private:
    std::vector<std::string> messages(devhost::LogLevel level);

    devhost::Plugin* lender_ = nullptr;
    std::unique_ptr<LogMonitor> monitor_;
};

}  // namespace kelvane::plugin::tallyo::testing
