#pragma once
// A host dialog with the kit around it: a widget writer and a callback table
// for what it shows. Whether it is still open is worked out in one place, so
// every dialog treats the host's answer alike: dismissed once the host
// reports it closed, open otherwise. A host that cannot report it leaves it
// open until the plug-in closes it; either way nothing a dialog asks is acted
// on until the user answers it.
//
// Closing (or destroying) it destroys the host dialog first; the callbacks
// go only with the object, so a button that closes its own dialog may still
// be running when the dialog goes.
//
//   HostDialog dialog(log, {"Trust this peer?", 460, 240});
//   if (!dialog.created()) ...                         // no dialog on this host
//   dialog.clear();
//   dialog.set_root(build_column(dialog.callbacks()));
//   dialog.show();
//   if (!dialog.is_open()) ...                         // per frame: gone

#include <cstdint>

#include "plugin_support/host_api.h"
#include "plugin_support/logger.h"
#include "plugin_support/panel/callback_table.h"
#include "plugin_support/panel/widget_writer.h"

namespace kelvane {

struct DialogFrame {
    const char* title;
    int32_t width;
    int32_t height;
};

enum class DialogStatus : uint8_t { open, dismissed };

class HostDialog {
public:
    // Creates the host dialog (flags 0); a host without dialogs, or one
    // refusing, gives none: created() is false and the dialog counts dismissed.
    HostDialog(const Logger& log, const DialogFrame& frame);
    ~HostDialog();
    HostDialog(const HostDialog&) = delete;
    HostDialog& operator=(const HostDialog&) = delete;

    bool created() const { return id_ >= 0; }
    int32_t id() const { return id_; }  // -1 when not created

    // The host's answer, with the one rule above; dismissed after close().
    DialogStatus status() const;
    bool is_open() const { return status() == DialogStatus::open; }

    // Empties the dialog, the first step of every fill.
    void clear() const;
    // Makes `root` the dialog's content.
    void set_root(WidgetHandle root) const;
    // Shows the dialog, the last step of every fill.
    void show() const;
    // Destroys the host dialog (harmless when the user closed it already);
    // the callbacks stay until the object goes.
    void close();
    bool closed() const { return closed_; }

    const HostApi& host() const { return log_.host(); }
    WidgetWriter& writer() { return writer_; }
    CallbackTable& callbacks() { return callbacks_; }

private:
    Logger log_;
    int32_t id_;
    bool closed_ = false;
    WidgetWriter writer_;
    CallbackTable callbacks_;
};

}  // namespace kelvane
