// Host operations: dialogs.
#include "devhost/ops/op_call.h"
#include "devhost/ops/operation_groups.h"
#include "devhost/ops/surface_ops.h"
#include "devhost/services/panel_registry.h"

namespace kelvane::devhost {
namespace {

// These are the traits SurfaceOps is instantiated with. They give the operation names for its
// faults, find dialogs through c.dialog, check nothing before destroy, and erase through the panel
// registry.
struct DialogKind {
    using Record = Dialog;
    static constexpr const char* set_root_op = "set_dialog_root";
    static constexpr const char* is_open_op = "is_dialog_open";
    static constexpr const char* destroy_op = "destroy_dialog";
    static Dialog* find(const OpCall& c, int32_t id) { return c.dialog(id); }
    static void before_destroy(const OpCall&, const Dialog&) {}
    static void erase(const OpCall& c, int32_t id) { c.panels().erase_dialog(id); }
};
using DialogOps = SurfaceOps<DialogKind>;

int32_t create_dialog(KelvaneHost* h, const char* title, int32_t width, int32_t height, int32_t flags) {
    OpCall c(h, "create_dialog");
    if (!c) return -1;
    // A non-positive size only faults. The dialog is still created and stores the width and height
    // as given.
    if (width <= 0 || height <= 0) c.fault("size " + std::to_string(width) + "x" + std::to_string(height));
    Dialog& d = DialogOps::create(c, c.panels().dialog_table(), title);
    d.width = width;
    d.height = height;
    d.flags = flags;
    return d.id;
}

// Clearing removes the root's widget subtree and hides the dialog. The dialog itself stays
// registered, and its open flag is left alone.
void clear_dialog(KelvaneHost* h, int32_t dialog_id) {
    OpCall c(h, "clear_dialog");
    if (!c) return;
    Dialog* d = c.dialog(dialog_id);
    if (!d) return;
    if (d->root) c.widgets().remove_subtree(d->root);
    d->root = 0;
    d->shown = false;
}

void show_dialog(KelvaneHost* h, int32_t dialog_id) {
    OpCall c(h, "show_dialog");
    if (!c) return;
    Dialog* d = c.dialog(dialog_id);
    if (!d) return;
    // A dialog the user closed cannot be shown again; the call faults and changes nothing.
    if (!d->open) {
        c.fault("dialog " + std::to_string(dialog_id) + " was closed by the user");
        return;
    }
    // A missing root is reported, but the dialog is still marked shown. show_count rises on every
    // accepted call.
    if (!d->root) c.fault("dialog " + std::to_string(dialog_id) + " shown without a root");
    d->shown = true;
    ++d->show_count;
}

}  // namespace

// The root, open-state and destroy operations come from the shared SurfaceOps template; the rest
// are defined above.
void install_dialog_ops(KelvaneHostTable& t) {
    t.create_dialog = create_dialog;
    t.set_dialog_root = DialogOps::set_root;
    t.is_dialog_open = DialogOps::is_open;
    t.destroy_dialog = DialogOps::destroy;
    t.clear_dialog = clear_dialog;
    t.show_dialog = show_dialog;
}

}  // namespace kelvane::devhost
