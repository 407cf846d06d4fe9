// A file that finds no memory is said once, in the log and in the status
// line, and a file that showed no lines loads as a new one.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "tests/tallyo/monitor_fixture.h"

namespace kelvane::plugin::tallyo::testing {
namespace {

using Lines = std::vector<std::string>;
using devhost::WidgetTree;

// MonitorTest whose file reader throws std::bad_alloc for one file name, so the out-of-memory path
// can be reached on demand.
class MemoryTest : public MonitorTest {
protected:
    // Reads as the host does, except that "huge.log" finds no memory.
    void SetUp() override {
        MonitorTest::SetUp();
        // Any path ending in huge.log throws before anything is read; every other path goes
        // through read_file_bytes with the same limit.
        reader = [](const HostApi& host, const char* path, int64_t max_bytes) {
            if (std::string(path).ends_with("huge.log")) throw std::bad_alloc();
            return read_file_bytes(host, path, max_bytes);
        };
    }
    // Text of the panel footer: the one header_footer widget's layout holds the status label as
    // its third child. Without exactly one such widget there is no panel.
    std::string status_label() {
        auto labels = devhost::find_by_kind(host(), devhost::WidgetKind::header_footer);
        if (labels.size() != 1) return "(no panel)";
        const devhost::Widget* layout = host().service<WidgetTree>().find(labels[0]);
        return host().service<WidgetTree>().find(layout->children.at(2))->text;
    }
};

TEST_F(MemoryTest, AFileWithoutMemoryIsSaidOnceInTheStatusAndTheLog) {
    LogMonitor& m = monitor();
    const std::string shown = dir.write("app.log", "kept\n");
    const std::string huge = dir.write("huge.log", "x\n");
    m.load_file(shown.c_str());
    m.create_panel();
    ASSERT_TRUE(m.has_panel());
    const std::string message = "Cannot read file: " + huge + " (not enough memory)";

    // Three failed loads of the same file give one warning, not one per try.
    for (int i = 0; i < 3; ++i) m.load_file(huge.c_str());
    EXPECT_EQ(warnings(), Lines{message}) << "once, not at every try";
    EXPECT_EQ(line_texts(), Lines{"kept"}) << "the lines on show stay";
    EXPECT_EQ(m.path, shown);
    // While the failure stands, the status gives its reason and the path still on show.
    const std::string status = message + " \xE2\x80\x94 still showing " + shown;
    EXPECT_EQ(m.status_text(), status);
    EXPECT_EQ(status_label(), status);

    m.load_file(shown.c_str());
    EXPECT_EQ(status_label(), shown + " \xE2\x80\x94 1 line") << "a file that reads takes the status back";
    // After the good read in between, the same failure counts as new and is said again.
    m.load_file(huge.c_str());
    EXPECT_EQ(warnings(), (Lines{message, message})) << "said again after a file read";
}

TEST_F(MemoryTest, AFileThatShowedNoLinesLoadsAsANewOne) {
    LogMonitor& m = monitor();
    const std::string file = dir.write("app.log", "");
    // An empty file is loaded and logged with 0 lines.
    m.load_file(file.c_str());
    EXPECT_EQ(infos(), Lines{"Loaded 0 lines from " + file});
    dir.write("app.log", "one\ntwo\n");
    // The last load showed no lines, so this one counts as a new file and is logged rather than
    // taken as a reload.
    m.load_file(file.c_str());
    EXPECT_EQ(infos(), (Lines{"Loaded 0 lines from " + file, "Loaded 2 lines from " + file}));
    m.load_file(file.c_str());
    EXPECT_EQ(infos().size(), 2u) << "now a reload";
}

}  // namespace
}  // namespace kelvane::plugin::tallyo::testing
