// What a frame paints and what removing widgets leaves: the host finds the
// shown canvases without walking every widget, and clearing a container
// removes all it held, however many.
#include <gmock/gmock.h>

#include <vector>

#include "devhost/host_fixture.h"

namespace kelvane::devhost::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Holds the canvases drawn in one frame, in draw order. SetUp and painted_by_a_frame clear it, so
// a check only sees the frame it ran.
std::vector<WidgetHandle> g_painted;
// Draw callback given to every canvas made by canvas(). It ignores the user data and appends the
// canvas handle, so the order of g_painted is the order the host painted in.
void record_draw(const CanvasInfo* info, void*) {
    g_painted.push_back(info->canvas);
}

// Every slot is null. The plug-in exists only to get a host object whose table can create widgets.
const PluginDescriptor kPainter = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

class PaintingTest : public DevhostTest {
protected:
    // Registers the plug-in as "painter" and keeps its host object and call table for the helpers.
    // ASSERT_NE ends the test before h is read if the roster refuses it.
    void SetUp() override {
        g_painted.clear();
        PluginOptions o;
        o.name = "painter";
        Plugin* p = host().roster().add(&kPainter, o);
        ASSERT_NE(p, nullptr);
        h = p->host_object();
        t = h->table;
    }
    // An 8x8 canvas with record_draw attached, so any paint of it shows in g_painted. A canvas
    // made directly through create_canvas has no callback and never appears there.
    WidgetHandle canvas() {
        WidgetHandle c = t->create_canvas(h, 8, 8);
        t->set_draw_callback(h, c, record_draw, nullptr);
        return c;
    }
    // Runs exactly one frame of a sixtieth of a second and returns a copy of what it painted.
    std::vector<WidgetHandle> painted_by_a_frame() {
        g_painted.clear();
        host().frames().run(1.0 / 60);
        return g_painted;
    }

    KelvaneHost* h = nullptr;
    const KelvaneHostTable* t = nullptr;
};

TEST_F(PaintingTest, AFramePaintsTheShownCanvasesPanelsFirstInTreeOrder) {
    // Painting needs a GL context, so without one the test is skipped rather than failed.
    if (!host().gl().context()) GTEST_SKIP() << "no GL context: " << host().gl().error();
    // Made in an order unlike the tree's, so handle order is not tree order.
    const WidgetHandle in_dialog = canvas(), late = canvas(), deep = canvas(), early = canvas();
    const WidgetHandle hidden = canvas(), cleared = canvas(), unshown_dialog = canvas(), closed = canvas();
    const WidgetHandle second_panel = canvas();
    // Sits in the shown tree but has no draw callback, so it is listed as a canvas yet never
    // painted.
    WidgetHandle no_callback = t->create_canvas(h, 8, 8);

    const int32_t first = t->create_widget_panel(h, "right", 0.5f, "First");
    const WidgetHandle root = t->create_column(h, 0);
    const WidgetHandle box = t->create_column(h, 0);
    const WidgetHandle hiding = t->create_column(h, 0);
    const WidgetHandle clearing = t->create_column(h, 0);
    t->add_child(h, root, early);
    t->add_child(h, root, box);
    t->add_child(h, box, deep);
    t->add_child(h, box, no_callback);
    t->add_child(h, root, hiding);
    t->add_child(h, hiding, hidden);
    t->add_child(h, root, clearing);
    t->add_child(h, clearing, cleared);
    t->add_child(h, root, late);
    t->set_panel_root(h, first, root);
    // With 1 the column and its canvas are left out of the first frame; setting 0 below brings
    // hidden back into the paint order.
    t->set_visibility(h, hiding, 1);

    const int32_t second = t->create_widget_panel(h, "left", 0.5f, "Second");
    t->set_panel_root(h, second, second_panel);
    const int32_t gone = t->create_widget_panel(h, "left", 0.5f, "Closed");
    t->set_panel_root(h, gone, closed);
    // The closed panel's canvas stays in the widget tree (it is listed below) but is not painted.
    ASSERT_TRUE(user().close_panel(gone));

    const int32_t shown = t->create_dialog(h, "Shown", 100, 100, 0);
    t->set_dialog_root(h, shown, in_dialog);
    t->show_dialog(h, shown);
    const int32_t quiet = t->create_dialog(h, "Not shown", 100, 100, 0);
    t->set_dialog_root(h, quiet, unshown_dialog);

    // Depth-first through the first panel: early, then deep inside box, hiding skipped, cleared
    // inside clearing, then late; after that the second panel, and the shown dialog last.
    EXPECT_THAT(painted_by_a_frame(), ElementsAreArray({early, deep, cleared, late, second_panel, in_dialog}));

    t->clear_children(h, clearing);
    t->destroy_panel(h, second);
    t->set_visibility(h, hiding, 0);
    EXPECT_THAT(painted_by_a_frame(), ElementsAreArray({early, deep, hidden, late, in_dialog}));
    // canvases() lists every canvas still in the tree, shown or not, in creation order: it is the
    // creation list less cleared (removed with its container) and second_panel (removed with its
    // panel).
    EXPECT_THAT(host().service<WidgetTree>().canvases(),
                ElementsAreArray({in_dialog, late, deep, early, hidden, unshown_dialog, closed, no_callback}));

    // Unloading removes every widget the plug-in made, so no canvas is left to list or paint.
    host().roster().unload(*host().roster().find("painter"));
    EXPECT_THAT(host().service<WidgetTree>().canvases(), IsEmpty());
    EXPECT_THAT(painted_by_a_frame(), IsEmpty());
}

TEST_F(PaintingTest, ClearingAContainerRemovesEverythingItHeld) {
    const int32_t panel = t->create_widget_panel(h, "right", 0.5f, "Lines");
    const WidgetHandle column = t->create_column(h, 0);
    t->set_panel_root(h, panel, column);
    constexpr int kLines = 20000;
    std::vector<WidgetHandle> labels;
    for (int i = 0; i < kLines; ++i) {
        // Every tenth line is a row holding a label of its own, so subtrees go too.
        WidgetHandle line = t->create_label(h, "line", 0);
        // Every tenth line is wrapped in a row. The label is pushed before the row, so labels[0]
        // is a nested label and labels[1] is its row. That gives 2000 rows plus 20000 labels,
        // 22000 handles in all.
        if (i % 10 == 0) {
            const WidgetHandle row = t->create_row(h, 0);
            t->add_child(h, row, line);
            labels.push_back(line);
            line = row;
        }
        t->add_child(h, column, line);
        labels.push_back(line);
    }
    // Besides the recorded handles, only the column is in the tree: 22000 + 1.
    ASSERT_EQ(host().service<WidgetTree>().size(), labels.size() + 1);
    t->clear_children(h, column);
    EXPECT_THAT(host().service<WidgetTree>().find(column)->children, IsEmpty());
    // Only the cleared column is left. The nested labels went with their rows.
    EXPECT_EQ(host().service<WidgetTree>().size(), 1u);
    // Checks a nested label, a row, one from the middle and the last line.
    for (WidgetHandle gone : {labels.front(), labels[1], labels[kLines / 2], labels.back()}) {
        EXPECT_TRUE(host().service<WidgetTree>().was_removed(gone)) << gone;
    }
    // The column takes new lines as before.
    const WidgetHandle again = t->create_label(h, "again", 0);
    t->add_child(h, column, again);
    EXPECT_THAT(host().service<WidgetTree>().find(column)->children, ElementsAreArray({again}));
    t->set_text(h, labels.back(), "x");
    // Calling with a removed handle is a fault that names the handle, not a silent no-op.
    expect_fault("set_text", "widget " + std::to_string(labels.back()) + " was removed");
}

}  // namespace
}  // namespace kelvane::devhost::testing
