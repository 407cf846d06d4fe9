// Host operations: dialogs.
#include "devhost/host_table.h"
#include "devhost/op_call.h"

namespace kelvane::devhost {
namespace {

// Returns -1 when the call is refused; ids count from 0, so -1 never names a dialog. A size that
// is not positive is reported as a fault, yet the dialog is still made with that size.
int32_t create_dialog(KelvaneHost* h, const char* title, int32_t width, int32_t height, int32_t flags) {
    OpCall c(h, "create_dialog");
    if (!c) return -1;
    if (width <= 0 || height <= 0) c.fault("size " + std::to_string(width) + "x" + std::to_string(height));
    Dialog& d = c.host().panels().add_dialog(&c.plugin());
    d.title = c.text(title, "title");
    d.width = width;
    d.height = height;
    d.flags = flags;
    return d.id;
}

// When c.dialog finds no dialog for the id, nothing happens.
void set_dialog_root(KelvaneHost* h, int32_t dialog_id, WidgetHandle root) {
    OpCall c(h, "set_dialog_root");
    if (!c) return;
    if (Dialog* d = c.dialog(dialog_id)) c.place_root(d->root, root);
}

int32_t is_dialog_open(KelvaneHost* h, int32_t dialog_id) {
    OpCall c(h, "is_dialog_open");
    if (!c) return 0;
    Dialog* d = c.dialog(dialog_id);
    return d && d->open ? 1 : 0;
}

void destroy_dialog(KelvaneHost* h, int32_t dialog_id) {
    OpCall c(h, "destroy_dialog");
    if (!c) return;
    Dialog* d = c.dialog(dialog_id);
    if (!d) return;
    // The widget tree is removed first, while the record still holds its root; erase_dialog then
    // remembers the id as destroyed.
    if (d->root) c.host().widgets().remove_subtree(d->root);
    c.host().panels().erase_dialog(dialog_id);
}

void clear_dialog(KelvaneHost* h, int32_t dialog_id) {
    OpCall c(h, "clear_dialog");
    if (!c) return;
    Dialog* d = c.dialog(dialog_id);
    if (!d) return;
    if (d->root) c.host().widgets().remove_subtree(d->root);
    // With shown cleared, dialog_showing no longer matches this dialog until show_dialog runs
    // again; the dialog stays open and keeps its id.
    d->root = 0;
    d->shown = false;
}

void show_dialog(KelvaneHost* h, int32_t dialog_id) {
    OpCall c(h, "show_dialog");
    if (!c) return;
    Dialog* d = c.dialog(dialog_id);
    if (!d) return;
    if (!d->open) {
        c.fault("dialog " + std::to_string(dialog_id) + " was closed by the user");
        return;
    }
    // A show without a root is reported, but the dialog is still marked shown and counted; only a
    // dialog the user closed is refused outright.
    if (!d->root) c.fault("dialog " + std::to_string(dialog_id) + " shown without a root");
    d->shown = true;
    ++d->show_count;
}

}  // namespace

void install_dialog_ops(KelvaneHostTable& t) {
    t.create_dialog = create_dialog;
    t.set_dialog_root = set_dialog_root;
    t.is_dialog_open = is_dialog_open;
    t.destroy_dialog = destroy_dialog;
    t.clear_dialog = clear_dialog;
    t.show_dialog = show_dialog;
}

}  // namespace kelvane::devhost
