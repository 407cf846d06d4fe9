#include "korvid/korvid_fixture.h"

#include <algorithm>
#include <cstring>

namespace kelvane::plugin::korvid::testing {
namespace {

// Until the devhost offers the effect chain itself, the entries forward to
// the fixture's chain.
EffectChain* g_chain = nullptr;

int32_t copy_text(const std::string& text, char* buffer, int32_t length) {
    if (buffer != nullptr && length > 0) {
        std::memcpy(buffer, text.data(), std::min(text.size(), static_cast<size_t>(length)));
    }
    return static_cast<int32_t>(text.size());
}

int32_t get_chain(KelvaneHost*, char* buffer, int32_t length) {
    ++g_chain->reads().chain;
    return copy_text(g_chain->chain_text(), buffer, length);
}
int32_t get_types(KelvaneHost*, char* buffer, int32_t length) {
    ++g_chain->reads().catalogue;
    return copy_text(g_chain->catalogue_text(), buffer, length);
}
int32_t insert(KelvaneHost*, const char* bus, const char* type, int32_t position) {
    const uint32_t id = g_chain->insert(bus, type, position);
    g_chain->record_call("insert " + std::string(bus) + " " + type + " " + std::to_string(position) + " -> " +
                         std::to_string(id));
    return static_cast<int32_t>(id);
}
void remove(KelvaneHost*, uint32_t id) {
    g_chain->remove(id);
    g_chain->record_call("remove " + std::to_string(id));
}
void move(KelvaneHost*, uint32_t id, int32_t index) {
    g_chain->move(id, index);
    g_chain->record_call("move " + std::to_string(id) + " " + std::to_string(index));
}
void set_enabled(KelvaneHost*, uint32_t id, int32_t enabled) {
    g_chain->set_enabled(id, enabled != 0);
    g_chain->record_call("set_enabled " + std::to_string(id) + " " + std::to_string(enabled));
}
void set_param(KelvaneHost*, uint32_t id, const char* param, float value) {
    g_chain->set_param(id, param, value);
    g_chain->record_call("set_param " + std::to_string(id) + " " + param + " " + devhost::float_text(value));
}
void get_meter(KelvaneHost*, const char* bus, float* l, float* r, float* a, float* b) {
    ++g_chain->reads().meter;
    const auto m = g_chain->meter(bus);
    *l = m.left;
    *r = m.right;
    *a = 0;
    *b = 0;
}

void install(KelvaneHostTable& t) {
    t.dsp_get_chain = get_chain;
    t.dsp_get_effect_types = get_types;
    t.dsp_insert_effect = insert;
    t.dsp_remove_effect = remove;
    t.dsp_move_effect = move;
    t.dsp_set_enabled = set_enabled;
    t.dsp_set_param = set_param;
    t.dsp_get_meter = get_meter;
}

}  // namespace

KorvidTest::KorvidTest() {
    g_chain = &chain_;
    options.adjust_table = install;
}

KorvidTest::~KorvidTest() {
    g_chain = nullptr;
}

Plugin& KorvidTest::load_korvid(const devhost::PluginOptions& plugin_options) {
    return load("korvid.so", plugin_options);
}

Plugin& KorvidTest::open_korvid(const devhost::PluginOptions& plugin_options) {
    Plugin& p = load_korvid(plugin_options);
    frame();
    return p;
}

int32_t KorvidTest::first_panel() const {
    for (const devhost::Panel* p : const_cast<KorvidTest*>(this)->host().panels().panels()) {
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

WidgetHandle KorvidTest::widget(WidgetKind kind, const char* text, int32_t panel) {
    devhost::WidgetQuery q;
    q.kind = kind;
    if (text != nullptr) q.text = text;
    q.panel = panel >= 0 ? panel : first_panel();
    std::string error;
    const WidgetHandle h = devhost::find_widget(host(), q, &error);
    EXPECT_NE(h, 0u) << error;
    return h;
}

const devhost::Widget& KorvidTest::w(WidgetHandle handle) {
    static const devhost::Widget none;
    const devhost::Widget* found = host().widgets().find(handle);
    EXPECT_NE(found, nullptr) << "widget " << handle;
    return found != nullptr ? *found : none;
}

std::vector<std::string> KorvidTest::list_rows(int32_t panel) {
    const devhost::Widget& list = w(chain_list(panel));
    std::vector<std::string> rows;
    for (size_t i = 0; i < list.list_rows.size(); ++i) {
        const devhost::StoredRow& r = list.list_rows[i];
        std::string line = static_cast<int32_t>(i) == list.list_selection ? ">" : "";
        line += r.text.value_or("-") + " " + r.detail.value_or("-") + " " + r.badge.value_or("-");
        rows.push_back(std::move(line));
    }
    return rows;
}

std::vector<std::string> KorvidTest::param_rows(int32_t panel) {
    std::vector<std::string> rows;
    for (WidgetHandle slider_handle : all(WidgetKind::Slider, panel)) {
        const devhost::Widget& slider = w(slider_handle);
        // The slider's column holds the row of label, spacer and value label first.
        const devhost::Widget& column = w(slider.parent);
        const devhost::Widget& row = w(column.children.at(0));
        const std::string label = w(row.children.at(0)).text;
        const std::string value = w(row.children.at(2)).text;
        rows.push_back(label + " " + value + " " + devhost::float_text(slider.min) + ".." +
                       devhost::float_text(slider.max) + " " + devhost::float_text(slider.step) + " " +
                       devhost::float_text(slider.value));
    }
    return rows;
}

std::string KorvidTest::hint(int32_t panel) {
    // The hint is the muted label right under the parameter title row.
    for (WidgetHandle h : all(WidgetKind::Label, panel)) {
        const devhost::Widget& label = w(h);
        if (label.text == "Select an effect to see parameters" || label.text == "No parameters") return label.text;
    }
    return "(hidden)";
}

std::string KorvidTest::meter(int32_t panel) {
    for (WidgetHandle h : all(WidgetKind::Label, panel)) {
        const std::string& text = w(h).text;
        if (text.rfind("L:", 0) == 0) return text;
    }
    return "(none)";
}

}  // namespace kelvane::plugin::korvid::testing
