#pragma once
// The host operations panels, dialogs and tool windows share. Each kind
// describes itself once in its ops_<group>.cpp and takes the operations from
// here:
//
//     struct PanelKind {
//         using Record = Panel;
//         static constexpr const char* set_root_op = "set_panel_root";   // kinds that show a widget tree
//         static constexpr const char* is_open_op = "is_panel_open";
//         static constexpr const char* destroy_op = "destroy_panel";
//         static Panel* find(const OpCall& c, int32_t id) { return c.panel(id); }
//         static void before_destroy(const OpCall& c, Panel& p);       // checks of its own
//         static void erase(const OpCall& c, int32_t id);             // drops the record
//     };
//     t.destroy_panel = SurfaceOps<PanelKind>::destroy;
#include <cstdint>

#include "devhost/ops/op_call.h"
#include "devhost/services/surface.h"

namespace kelvane::devhost {

template <class Kind>
struct SurfaceOps {
    using T = typename Kind::Record;

    // The start of a create_* operation: a new record of the caller with its title.
    static T& create(const OpCall& c, SurfaceTable<T>& table, const char* title) {
        T& s = table.add(&c.plugin());
        s.title = c.text(title, "title");
        return s;
    }

    static void set_root(KelvaneHost* h, int32_t id, WidgetHandle root) {
        OpCall c(h, Kind::set_root_op);
        if (!c) return;
        if (T* s = Kind::find(c, id)) c.place_root(s->root, root);
    }

    // 1 while the user has it open, 0 once closed.
    static int32_t is_open(KelvaneHost* h, int32_t id) {
        OpCall c(h, Kind::is_open_op);
        if (!c) return 0;
        T* s = Kind::find(c, id);
        return s && s->open ? 1 : 0;
    }

    // Its widget tree goes with it. Harmless on one the user closed already.
    static void destroy(KelvaneHost* h, int32_t id) {
        OpCall c(h, Kind::destroy_op);
        if (!c) return;
        T* s = Kind::find(c, id);
        if (!s) return;
        Kind::before_destroy(c, *s);
        if (s->root) c.widgets().remove_subtree(s->root);
        Kind::erase(c, id);
    }
};

}  // namespace kelvane::devhost
