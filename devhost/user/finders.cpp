/*
 * Finds widgets in two passes: search_space collects the subtrees of the panels and then dialogs
 * the query may look in, in registry order, and find_widgets keeps those whose kind, text and,
 * when shown_only is set, shown state pass. find_widget and find_by_text require exactly one match
 * and otherwise report none or the candidates; the Host overloads run the same search on the
 * host's screen.
 */
#include "devhost/user/finders.h"

#include <algorithm>

#include "devhost/base/text_quote.h"
#include "devhost/core/host.h"
#include "devhost/core/screen.h"
#include "devhost/services/panel_registry.h"

namespace kelvane::devhost {
namespace {

// An empty text entry also matches by its placeholder, the text the user sees there.
bool text_matches(const Widget& w, const std::string& text) {
    if (holds_text(w.kind) && w.text == text) return true;
    return is_text_entry(w.kind) && w.text.empty() && w.placeholder && *w.placeholder == text;
}

std::vector<WidgetHandle> search_space(const Screen& screen, const WidgetQuery& q) {
    std::vector<WidgetHandle> roots;
    for (const Panel* p : screen.panels().panels()) {
        // A query naming a dialog skips every panel, and one naming a panel skips every dialog
        // below.
        if (q.dialog || (q.panel && *q.panel != p->id)) continue;
        if (p->root && (p->open || !q.shown_only)) roots.push_back(p->root);
    }
    for (const Dialog* d : screen.panels().dialogs()) {
        if (q.panel || (q.dialog && *q.dialog != d->id)) continue;
        // A dialog counts as shown only when it is both open and shown.
        if (d->root && ((d->open && d->shown) || !q.shown_only)) roots.push_back(d->root);
    }
    std::vector<WidgetHandle> out;
    for (WidgetHandle r : roots) {
        for (WidgetHandle h : screen.widgets().subtree(r)) out.push_back(h);
    }
    return out;
}

}  // namespace

std::vector<WidgetHandle> find_widgets(const Screen& screen, const WidgetQuery& q) {
    std::vector<WidgetHandle> out;
    for (WidgetHandle h : search_space(screen, q)) {
        const Widget* w = screen.widgets().find(h);
        if (!w) continue;
        if (q.shown_only && !screen.widget_shown(h)) continue;
        if (q.kind && w->kind != *q.kind) continue;
        if (q.text && !text_matches(*w, *q.text)) continue;
        out.push_back(h);
    }
    return out;
}

WidgetHandle find_widget(const Screen& screen, const WidgetQuery& q, std::string* error) {
    std::vector<WidgetHandle> found = find_widgets(screen, q);
    if (found.size() == 1) return found[0];
    // The error is written only on failure and only when a buffer is given; on success it is left
    // as it was.
    if (error) {
        // Built by appending: GCC 12 warns wrongly (-Wrestrict) on some chains of operator+.
        std::string what = q.kind ? kind_name(*q.kind) : "widget";
        if (q.text) what.append(" ").append(quote_text(*q.text));
        if (found.empty()) {
            error->assign("no shown ").append(what);
        } else {
            // E.g. two buttons "Save" give: button "Save" is ambiguous: button #12 "Save"; button
            // #15 "Save" — each candidate ends in ";" and pop_back drops the last one.
            error->assign(what).append(" is ambiguous:");
            for (WidgetHandle h : found)
                error->append(" ").append(describe_widget(*screen.widgets().find(h))).append(";");
            error->pop_back();
        }
    }
    return 0;
}

WidgetHandle find_by_text(const Screen& screen, std::string_view text, std::optional<WidgetKind> kind) {
    WidgetQuery q;
    q.text = std::string(text);
    q.kind = kind;
    return find_widget(screen, q);
}

std::vector<WidgetHandle> find_by_kind(const Screen& screen, WidgetKind kind) {
    WidgetQuery q;
    q.kind = kind;
    return find_widgets(screen, q);
}

std::vector<WidgetHandle> find_widgets(const Host& host, const WidgetQuery& query) {
    return find_widgets(host.screen(), query);
}

WidgetHandle find_widget(const Host& host, const WidgetQuery& query, std::string* error) {
    return find_widget(host.screen(), query, error);
}

WidgetHandle find_by_text(const Host& host, std::string_view text, std::optional<WidgetKind> kind) {
    return find_by_text(host.screen(), text, kind);
}

std::vector<WidgetHandle> find_by_kind(const Host& host, WidgetKind kind) {
    return find_by_kind(host.screen(), kind);
}

// The placeholder is shown when the widget holds no text or its text is empty.
std::string describe_widget(const Widget& w) {
    std::string out = kind_name(w.kind);
    out.append(" #").append(std::to_string(w.handle));
    if (holds_text(w.kind) && !w.text.empty()) out.append(" ").append(quote_text(w.text));
    else if (w.placeholder) out.append(" placeholder=").append(quote_text(*w.placeholder));
    return out;
}

}  // namespace kelvane::devhost
