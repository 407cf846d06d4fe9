/*
 * Implements KorvidTest's helpers for driving korvid inside the devhost. They load and open the
 * plugin, find its widgets by kind, text and panel, act on them as the user would, and turn the
 * chain list, parameter rows, hint and meter into short strings that tests compare. A panel of -1
 * means the first panel titled "Korvid", and first_panel looks that up again on every call. Failed
 * lookups raise gtest failures but still return 0 or an empty widget, so a test keeps going and
 * its later checks see empty values.
 */
#include "korvid/korvid_fixture.h"

#include "korvid/panel/dsp_panel_view.h"

namespace kelvane::plugin::korvid::testing {

using devhost::PanelRegistry;
using devhost::WidgetTree;

Plugin& KorvidTest::load_korvid(const devhost::PluginOptions& plugin_options) {
    return load("korvid.so", plugin_options);
}

Plugin& KorvidTest::open_korvid(const devhost::PluginOptions& plugin_options) {
    Plugin& p = load_korvid(plugin_options);
    // Loading alone leaves the menu and list empty with nothing read; this first frame is what
    // fills them.
    frame();
    return p;
}

int32_t KorvidTest::first_panel() {
    for (const devhost::Panel* p : host().service<PanelRegistry>().panels()) {
        // Without a "Korvid" panel the result is -1, and queries then pass that on as the panel.
        if (p->title == "Korvid") return p->id;
    }
    return -1;
}

// Shown widgets of a kind in a panel, in tree order.
std::vector<WidgetHandle> KorvidTest::all(WidgetKind kind, int32_t panel) {
    devhost::WidgetQuery q;
    q.kind = kind;
    q.panel = panel >= 0 ? panel : first_panel();
    return devhost::find_widgets(host(), q);
}

void KorvidTest::set_chain(const std::vector<std::string>& type_ids) {
    // Each type goes in at position i, so the bus ends up in the given order. A returned id of 0
    // means a refused insert; ASSERT_NE then returns from this helper with the type id in the
    // message.
    chain().clear_chain();
    for (size_t i = 0; i < type_ids.size(); ++i) {
        ASSERT_NE(chain().insert("playback", type_ids[i], static_cast<int32_t>(i)), 0u) << type_ids[i];
    }
}

std::vector<uint32_t> KorvidTest::playback_ids() {
    std::vector<uint32_t> ids;
    for (const auto& e : *chain().bus("playback")) ids.push_back(e.id);
    return ids;
}

devhost::ActionResult KorvidTest::click(const char* button, int32_t panel) {
    return user().click(widget(WidgetKind::button, button, panel));
}

devhost::ActionResult KorvidTest::select_effect(int32_t index, int32_t panel) {
    return user().select(chain_list(panel), index);
}

devhost::ActionResult KorvidTest::add_effect(int32_t menu_index, int32_t panel) {
    return user().select(add_menu(panel), menu_index);
}

WidgetHandle KorvidTest::widget(WidgetKind kind, const char* text, int32_t panel) {
    devhost::WidgetQuery q;
    q.kind = kind;
    if (text != nullptr) q.text = text;
    q.panel = panel >= 0 ? panel : first_panel();
    std::string error;
    const WidgetHandle h = devhost::find_widget(host(), q, &error);
    // 0 means no single match, and error says why.
    EXPECT_NE(h, 0u) << error;
    return h;
}

const devhost::Widget& KorvidTest::w(WidgetHandle handle) {
    // Returned for an unknown handle, so callers can read its fields without a null check.
    static const devhost::Widget none;
    const devhost::Widget* found = host().service<WidgetTree>().find(handle);
    EXPECT_NE(found, nullptr) << "widget " << handle;
    return found != nullptr ? *found : none;
}

std::vector<std::string> KorvidTest::list_rows(int32_t panel) {
    const devhost::Widget& list = w(chain_list(panel));
    std::vector<std::string> rows;
    for (size_t i = 0; i < list.list_rows.size(); ++i) {
        const devhost::StoredRow& r = list.list_rows[i];
        // The row whose index equals list_selection gets '>' first (-1 selects none), e.g. ">2
        // Compressor ON".
        std::string line = static_cast<int32_t>(i) == list.list_selection ? ">" : "";
        // A missing text, detail or badge is shown as "-".
        line += r.text.value_or("-") + " " + r.detail.value_or("-") + " " + r.badge.value_or("-");
        rows.push_back(std::move(line));
    }
    return rows;
}

std::vector<std::string> KorvidTest::param_rows(int32_t panel) {
    std::vector<std::string> rows;
    for (WidgetHandle column_handle : all(WidgetKind::column, panel)) {
        // A parameter's column holds the row of label, spacer and value label,
        // then its slider, or the label that says why it has none.
        const devhost::Widget& column = w(column_handle);
        // Other columns, such as the chain column or the one holding every parameter column, fail
        // this or the row check below and are skipped.
        if (column.children.size() != 2) continue;
        const devhost::Widget& row = w(column.children.at(0));
        const devhost::Widget& below = w(column.children.at(1));
        if (row.kind != WidgetKind::row || row.children.size() != 3) continue;
        const std::string label = w(row.children.at(0)).text;
        const std::string value = w(row.children.at(2)).text;
        // Without a slider, the second child is the label giving the reason, shown in parentheses.
        if (below.kind != WidgetKind::slider) {
            rows.push_back(label + " " + value + " (" + below.text + ")");
            continue;
        }
        // A slider row reads e.g. "High 3.50 -12..12 0.5 3.5": the label, the value text, the
        // range, the step and the slider's value.
        rows.push_back(label + " " + value + " " + devhost::float_text(below.min) + ".." +
                       devhost::float_text(below.max) + " " + devhost::float_text(below.step) + " " +
                       devhost::float_text(below.value));
    }
    return rows;
}

std::string KorvidTest::hint(int32_t panel) {
    // The hint is the muted label right under the parameter title row.
    for (WidgetHandle h : all(WidgetKind::label, panel)) {
        const devhost::Widget& label = w(h);
        // Only these four texts count as the hint, so "(hidden)" comes back while parameter rows
        // are shown.
        for (const char* text : {kSelectHint, kNoParameters, kEmptyChainHint, kEmptyChainNothingToAdd}) {
            if (label.text == text) return label.text;
        }
    }
    return "(hidden)";
}

std::string KorvidTest::meter(int32_t panel) {
    for (WidgetHandle h : all(WidgetKind::label, panel)) {
        const std::string& text = w(h).text;
        // rfind from position 0 is a prefix test: the first label starting with "L:" is the meter.
        if (text.rfind("L:", 0) == 0) return text;
    }
    return "(none)";
}

}  // namespace kelvane::plugin::korvid::testing
