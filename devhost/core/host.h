#pragma once
#include <memory>
#include <string>
#include <vector>

#include "devhost/base/gl_context.h"
#include "devhost/base/host_clock.h"
#include "devhost/base/plugin.h"
#include "devhost/core/fault_log.h"
#include "devhost/core/frame_driver.h"
#include "devhost/core/host_gl.h"
#include "devhost/core/host_options.h"
#include "devhost/core/host_profile.h"
#include "devhost/core/host_service_context.h"
#include "devhost/core/operation_context.h"
#include "devhost/core/plugin_calls.h"
#include "devhost/core/plugin_roster.h"
#include "devhost/core/screen.h"
#include "devhost/core/service_entry.h"
#include "devhost/core/service_set.h"
#include "devhost/services/canvas_image.h"
#include "devhost/services/canvases.h"
#include "devhost/services/command_registry.h"
#include "devhost/services/config_store.h"
#include "devhost/services/desktop.h"
#include "devhost/services/event_bus.h"
#include "devhost/services/log_book.h"
#include "devhost/services/panel_registry.h"
#include "devhost/services/service.h"
#include "devhost/services/vault.h"
#include "devhost/services/widget_tree.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

// The stand-in terminal: loads plug-ins, gives each its own host object over
// one table of operations, keeps the services they use (both named by the
// catalogue it is made with, devhost/ops/service_catalogue.h), drives frames
// and the host clock, and records every plug-in fault it catches (see faults()).
//
// The host puts its parts together, each made from the parts it uses, and
// hands them out; a caller asks the part that does the work: the loaded
// plug-ins (roster(), a PluginRoster), the frames and the clock (frames(), a
// FrameDriver), every call into a plug-in (calls(), PluginCalls), what the
// user sees of the panels and dialogs (screen(), a Screen), the GL context
// (gl(), HostGl), the profile folder and start-up problems (profile(),
// HostProfile), the faults (faults(), a FaultLog) and the services
// (service<S>(), services()). Services see the host through the narrow
// ServiceContext given to their start (host_service_context.h), operations
// through the OperationContext their host object leads to
// (operation_context.h); neither sees it whole.
//
// Everything here runs on the thread that made the Host (the host thread);
// plug-ins may call only the operations of the log (and those a service
// declares thread-safe) from other threads.
class Host {
public:
    // Offers what `catalogue` names (the whole host: service_catalogue() of
    // devhost/ops/service_catalogue.h); the catalogue is read only here.
    explicit Host(const ServiceCatalogue& catalogue, HostOptions options = {});
    ~Host();  // shuts every running plug-in down (last loaded first) and unloads it
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // ---- its parts: a caller asks the one that does the work ----
    // The loaded plug-ins: load, add (a descriptor that lives in this
    // process), init, shutdown (then every service drops what the plug-in
    // owned), unload, find one by name, all of them.
    PluginRoster& roster() { return plugins_; }
    // The frames and the host clock: each frame moves the clock, lets the
    // services follow, calls every running plug-in's on_frame with that time,
    // then (by default) draws the shown canvases.
    FrameDriver& frames() { return frames_; }
    // Every call into a plug-in, as the host makes it (dispatch), and what is
    // asked of one on someone's behalf: create_panel, save_state, load_state,
    // run_command, press_chord, fire_event.
    PluginCalls& calls() { return calls_; }
    // Which widgets are shown, the focus between panels, closing as the user does.
    Screen& screen() { return screen_; }
    const Screen& screen() const { return screen_; }
    // The GL context, made when first asked for (context(); error() says why
    // there is none); replace() puts a new one in its place with every GL
    // object gone, and the panels' context-reset handlers run.
    HostGl& gl() { return gl_; }
    // The profile folder (error() says why it could not be made) and the
    // problems met while opening it (problems(): an unreadable config or vault file...).
    const HostProfile& profile() const { return profile_; }
    // Every plug-in fault the host caught.
    FaultLog& faults() { return faults_; }

    // ---- services ----
    // Every service, in catalogue order.
    std::vector<Service*> services() const { return services_.all(); }
    // The service of type S (one per type): service<LogBook>(), service<Vault>(), service<Canvases>()...
    template <class S>
    S& service() const {
        return services_.get<S>();
    }

private:
    HostOptions options_;
    KelvaneHostTable table_;  // every plug-in gets a copy
    FaultLog faults_;
    HostProfile profile_;
    HostGl gl_;
    // Made once every part it leads to is; declared before the services, which keep it, so it outlives them.
    std::unique_ptr<HostServiceContext> service_context_;
    // Declared after the GL context: services go first.
    ServiceSet services_;
    PluginCalls calls_;
    Screen screen_;
    OperationContext operations_;
    PluginRoster plugins_;
    FrameDriver frames_;
};

}  // namespace kelvane::devhost
