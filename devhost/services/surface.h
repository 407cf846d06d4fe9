#pragma once
#include <cstdint>
#include <string>

#include "devhost/services/handle_table.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

class Plugin;

// What panels, dialogs and tool windows have in common: an id from the host
// (0 is valid, negative ids are failures), the plug-in that made it, a title,
// the widget tree it shows (none for tool windows) and whether the user still
// has it open. A surface the user closed stays until its plug-in destroys it.
struct Surface {
    int32_t id = -1;
    Plugin* owner = nullptr;
    std::string title;
    WidgetHandle root = 0;
    bool open = true;  // false once the user closed it

    bool on_screen() const { return open; }
};

// Surfaces of one kind by id, counted from 0.
template <class T>
class SurfaceTable : public HandleTable<T, int32_t> {
public:
    SurfaceTable() : HandleTable<T, int32_t>(0) {}

    // The surface (open or not) whose root is `root`.
    const T* with_root(WidgetHandle root) const {
        if (root == 0) return nullptr;
        // Asked for every widget a plug-in places: no list of records is made.
        return this->first_where([root](const T& s) { return s.root == root; });
    }
    // ... only when it is on screen (`T::on_screen`).
    const T* showing(WidgetHandle root) const {
        const T* s = with_root(root);
        return s && s->on_screen() ? s : nullptr;
    }
};

}  // namespace kelvane::devhost
