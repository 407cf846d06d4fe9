// zephalo against a host that lacks entries it calls without a test of its
// own: no call goes through null, and the plug-in goes on as far as the other
// entries allow.
#include <gmock/gmock.h>

#include <ostream>
#include <string>
#include <vector>

#include "devhost/core/host_table.h"
#include "tests/zephalo/zephalo_fixture.h"

namespace kelvane::tests {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr const char* kPanelError = "Failed to create widget panel";
constexpr const char* kDialogError = "Failed to create settings dialog";

struct AbsentCase {
    const char* name;
    std::vector<size_t> entries;  // nulled for zephalo
    int32_t init_result;
    std::vector<std::string> infos;   // by the end of shut-down
    std::vector<std::string> errors;  // by the end of shut-down
    // With a running plug-in: the footer after the bars command, the Smoothing
    // slider's label after a move, and whether a closed dialog gives way to a
    // new one (destroyed on the next frame, a new one on the next Settings click).
    const char* footer = nullptr;
    const char* smoothing = nullptr;
    bool dialog_reopens = false;
};

// Test listings show the case's name, not its bytes.
void PrintTo(const AbsentCase& c, std::ostream* os) {
    *os << c.name;
}

class AbsentEntry : public ZephaloTest, public ::testing::WithParamInterface<AbsentCase> {
protected:
    std::string footer_text() {
        for (WidgetHandle h : find_by_kind(host(), WidgetKind::label)) {
            const std::string& text = widget(h).text;
            if (text.size() > 5 && text.ends_with(" bars")) return text;
        }
        return "(none)";
    }
};

TEST_P(AbsentEntry, ZephaloGoesOnWithoutIt) {
    const AbsentCase& c = GetParam();
    Plugin& p = start(R"({"num_bars":32})", [entries = c.entries](KelvaneHostTable& t) {
        for (size_t entry : entries) devhost::null_table_entry(t, entry);
    });
    ASSERT_EQ(p.init_result(), c.init_result);

    if (c.init_result == 0) {
        host().frames().run(2, kFrame);
        ASSERT_TRUE(host().calls().run_command("zephalo.bars_increase"));
        host().frames().run(kFrame);
        EXPECT_EQ(footer_text(), c.footer);

        const WidgetHandle settings = find("Settings", WidgetKind::button);
        ASSERT_TRUE(user().click(settings));
        if (c.smoothing != nullptr) {
            ASSERT_EQ(host().service<PanelRegistry>().dialogs().size(), 1u);
            const int32_t first = host().service<PanelRegistry>().dialogs()[0]->id;
            const WidgetHandle slider = find_by_kind(host(), WidgetKind::slider).at(0);
            ASSERT_TRUE(user().slide(slider, 20.0f));
            EXPECT_EQ(widget(widget(widget(slider).parent).children.back()).text, c.smoothing);

            ASSERT_TRUE(user().close_dialog(first));
            host().frames().run(2, kFrame);
            EXPECT_EQ(host().service<PanelRegistry>().dialog_destroyed(first), c.dialog_reopens);
            ASSERT_TRUE(user().click(settings));
            ASSERT_EQ(host().service<PanelRegistry>().dialogs().size(), 1u);
            EXPECT_EQ(host().service<PanelRegistry>().dialogs()[0]->id != first, c.dialog_reopens);
        } else {
            EXPECT_THAT(host().service<PanelRegistry>().dialogs(), IsEmpty());
            ASSERT_TRUE(user().click(settings));
        }
    } else {
        EXPECT_THAT(host().service<PanelRegistry>().panels(), IsEmpty());
        EXPECT_FALSE(host().calls().run_command("zephalo.bars_increase"));
    }

    host().roster().unload(p);
    EXPECT_THAT(host().service<PanelRegistry>().dialogs(), IsEmpty());
    EXPECT_THAT(info_lines(), ElementsAreArray(c.infos));
    EXPECT_THAT(error_lines(), ElementsAreArray(c.errors));
    // The capture never outlives the plug-in, however far start-up went.
    EXPECT_EQ(capture_calls().back(), "close 1");
}

const std::vector<std::string> kRunInfos = {"Zephalo visualizer initialized", "Bars: 64",
                                            "Zephalo visualizer shut down"};

const AbsentCase kAbsentCases[] = {
    // No configuration section: the defaults (64 bars) hold.
    {"get_plugin_config",
     {56},
     0,
     {"Zephalo visualizer initialized", "Bars: 128", "Zephalo visualizer shut down"},
     {},
     "128 bars",
     "20.0",
     true},
    {"log_info", {49}, 0, {}, {}, "64 bars", "20.0", true},
    // The labels keep the texts they were made with.
    {"set_text", {238}, 0, kRunInfos, {}, "32 bars", "12.0", true},
    {"create_dialog", {268}, 0, kRunInfos, {kDialogError, kDialogError}, "64 bars", nullptr, false},
    // A dialog the host cannot report closed stays counted as open: it is kept,
    // and Settings opens no second one.
    {"is_dialog_open", {270}, 0, kRunInfos, {}, "64 bars", "20.0", false},
    // Refused as a host without panels would: once from the panel, once from start-up.
    {"create_widget_panel", {199}, -1, {}, {kPanelError, kPanelError}},
    {"create_widget_panel_and_log_error", {199, 51}, -1, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Entries, AbsentEntry, ::testing::ValuesIn(kAbsentCases),
                         [](const ::testing::TestParamInfo<AbsentCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace kelvane::tests
