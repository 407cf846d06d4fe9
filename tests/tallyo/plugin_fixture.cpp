/*
 * Drives the tallyo plug-in inside the development host and reads back what its panel shows. SetUp
 * points APPDATA at the fixture's temporary folder. load_showing stores a configuration section
 * naming the file, then loads tallyo.so. open_panel asks the host for a panel and records the id
 * of the open one the plug-in owns. The other helpers find widgets by kind in the host's tree, run
 * frames and filter the log book. load_showing must come before open_panel, which dereferences the
 * tallyo pointer that load_showing sets.
 */
#include "tests/tallyo/plugin_fixture.h"

#include <cstdlib>

#include "nlohmann/json.hpp"

namespace kelvane::plugin::tallyo::testing {

using devhost::ConfigStore;
using devhost::LogBook;
using devhost::PanelRegistry;
using devhost::Widget;
using devhost::WidgetKind;
using devhost::WidgetTree;

void PluginTest::SetUp() {
    DevhostTest::SetUp();
    // The last argument 1 overwrites any APPDATA already set, so the plug-in's default file
    // resolves inside dir for this whole test process.
    setenv("APPDATA", dir.path().c_str(), 1);
}

devhost::Plugin& PluginTest::load_showing(const std::string& file) {
    // One-key JSON object, for example {"file":"/tmp/x.log"}; dump() serializes it, and
    // kConfigReplace writes it as the whole "tallyo" section.
    nlohmann::json section = {{"file", file}};
    EXPECT_EQ(host().service<ConfigStore>().write("tallyo", section.dump(), kConfigReplace),
              devhost::ConfigWrite::stored);
    // The section is stored before loading, so it is already there when the plug-in starts.
    tallyo = &load("tallyo.so");
    return *tallyo;
}

int32_t PluginTest::open_panel() {
    EXPECT_EQ(host().calls().create_panel(*tallyo), 0);
    // Reset to -1 so a failed search leaves the sentinel for EXPECT_GE to report; if several open
    // panels belong to tallyo, the last one in the registry's order wins.
    panel = -1;
    for (const devhost::Panel* p : host().service<PanelRegistry>().panels()) {
        if (p->owner == tallyo && p->open) panel = p->id;
    }
    EXPECT_GE(panel, 0);
    return panel;
}

Widget& PluginTest::widget(WidgetHandle handle) {
    Widget* w = host().service<WidgetTree>().find(handle);
    if (w == nullptr) {
        ADD_FAILURE() << "no widget " << handle;
        // ADD_FAILURE records the failure but does not stop the test, and a reference cannot be
        // returned without a widget, so the process ends here.
        std::abort();
    }
    return *w;
}

WidgetHandle PluginTest::scroll_view() {
    auto views = devhost::find_by_kind(host(), WidgetKind::scroll_view);
    EXPECT_EQ(views.size(), 1u);
    // When nothing matches, the EXPECT has already failed and handle 0 is returned; when several
    // match, the first is used.
    return views.empty() ? 0 : views[0];
}

WidgetHandle PluginTest::search_box() {
    // By its kind: by its text it is found only while it shows none (then its placeholder counts).
    auto inputs = devhost::find_by_kind(host(), WidgetKind::text_input);
    EXPECT_EQ(inputs.size(), 1u);
    return inputs.empty() ? 0 : inputs[0];
}

std::vector<const Widget*> PluginTest::line_labels() {
    std::vector<const Widget*> out;
    const Widget& view = widget(scroll_view());
    // The scroll view must hold exactly one container whose children are the line labels; any
    // other child count gives an empty list.
    if (view.children.size() != 1) return out;
    for (WidgetHandle h : widget(view.children[0]).children) out.push_back(&widget(h));
    return out;
}

std::vector<std::string> PluginTest::line_label_texts() {
    std::vector<std::string> out;
    for (const Widget* w : line_labels()) out.push_back(w->text);
    return out;
}

std::string PluginTest::status() {
    auto layouts = devhost::find_by_kind(host(), WidgetKind::header_footer);
    if (layouts.size() != 1) return "(no panel)";
    // The status text is the third child (index 2) of the single header_footer layout; at() throws
    // if that layout has fewer than three children.
    return widget(widget(layouts[0]).children.at(2)).text;
}

void PluginTest::run_seconds(double seconds) {
    // Eighths add up exactly, so one second of frames always reaches the poll.
    for (double t = 0; t < seconds; t += 0.125) host().frames().run(0.125);
}

std::vector<std::string> PluginTest::logged(devhost::LogLevel level) {
    std::vector<std::string> out;
    for (const devhost::LogLine& l : host().service<LogBook>().lines()) {
        // Keeps only lines from source "tallyo" at exactly this level, in the log book's order.
        if (l.level == level && l.source == "tallyo") out.push_back(l.message);
    }
    return out;
}

}  // namespace kelvane::plugin::tallyo::testing
