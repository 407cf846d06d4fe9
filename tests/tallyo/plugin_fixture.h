#pragma once
// The tallyo plug-in loaded into the development host, showing a file of the
// test's own (named by the plug-in's configuration section).
#include <string>
#include <vector>

#include "devhost/host_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/tallyo/file_changes.h"

namespace kelvane::plugin::tallyo::testing {

class PluginTest : public devhost::testing::DevhostTest {
protected:
    // tallyo draws nothing: loading the GL driver would be most of each test's time.
    PluginTest() { options.gl_start = devhost::GlStart::on_demand; }

    // The default file lies in the application-data folder: the scratch folder
    // here, never the user's own.
    void SetUp() override;

    // Names the file in the configuration section, then loads tallyo.so.
    devhost::Plugin& load_showing(const std::string& file);
    // Opens the panel and remembers its id; fails the test when refused.
    int32_t open_panel();

    // What the panel shows.
    std::vector<const devhost::Widget*> line_labels();
    std::vector<std::string> line_label_texts();
    std::string status();
    devhost::Widget& widget(WidgetHandle handle);
    WidgetHandle search_box();
    WidgetHandle scroll_view();
    // Frames adding up to `seconds`, 1/8 s each.
    void run_seconds(double seconds);
    // Lines the plug-in logged at `level`.
    std::vector<std::string> logged(devhost::LogLevel level);

    test_support::TempDir dir{"tallyo-test"};
    devhost::Plugin* tallyo = nullptr;
    int32_t panel = -1;
};

}  // namespace kelvane::plugin::tallyo::testing
