// When the host makes its GL context: before the first call into a plug-in,
// as in the terminal, or only once something draws, so a run whose plug-ins
// draw nothing never loads the driver.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "devhost/host_fixture.h"
#include "platform/gl_proc.h"
#include "tests/support/param_name.h"

namespace kelvane::devhost::testing {
namespace {

// Whether a context was current in each kind of call, as the plug-in saw it.
struct SeenContexts {
    std::optional<bool> init, frame, draw;
};
SeenContexts g_seen;

bool context_current() {
    return kelvane::platform::current_gl_context() != nullptr;
}

int32_t see_init(KelvaneHost*) {
    g_seen.init = context_current();
    return 0;
}
void see_frame(KelvaneHost*, double) {
    g_seen.frame = context_current();
}
void see_draw(const CanvasInfo*, void*) {
    g_seen.draw = context_current();
}

const PluginDescriptor kGlWatcher = {see_init, nullptr, see_frame, nullptr, nullptr, nullptr, nullptr};

struct GlStartCase {
    std::string name;
    bool gl;
    GlStart start;
    bool current_in_init;  // and in frames while nothing is shown
    bool drawn;            // a shown canvas is drawn
};

void PrintTo(const GlStartCase& c, std::ostream* os) {
    *os << c.name;
}

class GlStartTest : public DevhostTest, public ::testing::WithParamInterface<GlStartCase> {};

TEST_P(GlStartTest, TheContextIsThereWhenThePlugInsCanNeedIt) {
    const GlStartCase& c = GetParam();
    g_seen = {};
    options.gl = c.gl;
    options.gl_start = c.start;
    PluginOptions named;
    named.name = "watcher";
    Plugin* p = host().roster().add(&kGlWatcher, named);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(g_seen.init, c.current_in_init);

    host().frames().run(1.0 / 60);  // nothing shown
    EXPECT_EQ(g_seen.frame, c.current_in_init);
    EXPECT_FALSE(g_seen.draw.has_value());

    KelvaneHost* h = p->host_object();
    const KelvaneHostTable* t = h->table;
    const WidgetHandle canvas = t->create_canvas(h, 8, 8);
    t->set_draw_callback(h, canvas, see_draw, nullptr);
    const int32_t panel = t->create_widget_panel(h, "right", 0.5f, "Watched");
    t->set_panel_root(h, panel, canvas);
    host().frames().run(1.0 / 60);
    EXPECT_EQ(g_seen.draw, c.drawn ? std::optional<bool>(true) : std::nullopt);
    // Once made, the context is current in every later call.
    host().frames().run(1.0 / 60);
    EXPECT_EQ(g_seen.frame, c.drawn);

    std::string error;
    EXPECT_EQ(host().service<Canvases>().draw(canvas, &error).has_value(), c.drawn) << error;
}

INSTANTIATE_TEST_SUITE_P(Starts, GlStartTest,
                         ::testing::Values(GlStartCase{"before the plug-ins, as the terminal", true,
                                                       GlStart::before_plugins, true, true},
                                           GlStartCase{"on demand", true, GlStart::on_demand, false, true},
                                           GlStartCase{"no GL at all", false, GlStart::before_plugins, false, false}),
                         [](const ::testing::TestParamInfo<GlStartCase>& param_info) {
                             return kelvane::test_support::param_name(param_info.param.name);
                         });

}  // namespace
}  // namespace kelvane::devhost::testing
