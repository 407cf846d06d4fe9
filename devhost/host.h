#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devhost/canvas_image.h"
#include "devhost/canvases.h"
#include "devhost/command_registry.h"
#include "devhost/config_store.h"
#include "devhost/desktop.h"
#include "devhost/event_bus.h"
#include "devhost/fault_log.h"
#include "devhost/frame_driver.h"
#include "devhost/gl_context.h"
#include "devhost/host_clock.h"
#include "devhost/host_gl.h"
#include "devhost/host_options.h"
#include "devhost/host_profile.h"
#include "devhost/host_service_context.h"
#include "devhost/log_book.h"
#include "devhost/operation_context.h"
#include "devhost/panel_registry.h"
#include "devhost/plugin.h"
#include "devhost/plugin_calls.h"
#include "devhost/plugin_roster.h"
#include "devhost/screen.h"
#include "devhost/service.h"
#include "devhost/service_set.h"
#include "devhost/vault.h"
#include "devhost/widget_tree.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

// The stand-in terminal: loads plug-ins, gives each its own host object over
// one table of operations, keeps the services they use (a list of Service,
// see service_catalogue.cpp), drives frames and the host clock, and records
// every plug-in fault it catches (see faults()).
//
// The host puts its parts together, each made from the parts it uses, and
// keeps the entry points tests and the command line call: the profile folder
// and start-up problems (HostProfile), the GL context (HostGl), the services
// (ServiceSet), every call into a plug-in (PluginCalls), what the user sees
// of the panels and dialogs (Screen), the loaded plug-ins (PluginRoster), the
// frames and the clock (FrameDriver), and the faults (FaultLog). Services see
// the host through the narrow ServiceContext given to their start
// (host_service_context.h), operations through the OperationContext their
// host object leads to (operation_context.h); neither sees it whole.
//
// Everything here runs on the thread that made the Host (the host thread);
// plug-ins may call only the operations of the log (and those a service
// declares thread-safe) from other threads.
class Host {
public:
    explicit Host(HostOptions options = {});
    ~Host();  // shuts every running plug-in down (last loaded first) and unloads it
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // ---- plug-ins ----
    Plugin* load_plugin(const std::string& path, const PluginOptions& options = {}, std::string* error = nullptr) {
        return plugins_.load(path, options, error);
    }
    // A descriptor that lives in this process (no library).
    Plugin* add_plugin(const PluginDescriptor* descriptor, const PluginOptions& options, std::string* error = nullptr) {
        return plugins_.add(descriptor, options, error);
    }
    bool init_plugin(Plugin& plugin) { return plugins_.init(plugin); }  // true when init returned 0
    // Shutdown, then every service drops what the plug-in owned.
    void shutdown_plugin(Plugin& plugin) { plugins_.shutdown(plugin); }
    // Shutdown when running, then closes the library.
    void unload_plugin(Plugin& plugin) { plugins_.unload(plugin); }
    Plugin* plugin(std::string_view name) const { return plugins_.find(name); }
    std::vector<Plugin*> plugins() const { return plugins_.all(); }

    // ---- driving ----
    // Moves the host clock by `seconds`, lets the services follow, calls every
    // running plug-in's on_frame with that time, then (by default) draws the shown canvases.
    void run_frame(double seconds) { frames_.run(seconds); }
    void run_frames(int count, double seconds) { frames_.run(count, seconds); }
    // A frame whose time is the real time since the previous such frame (0 for the first).
    void run_frame_realtime() { frames_.run_realtime(); }
    const HostClock& clock() const { return frames_.clock(); }
    // The descriptor's create_panel; nullopt when the plug-in has none.
    std::optional<int32_t> create_panel(Plugin& plugin) { return calls_.create_panel(plugin); }
    // The descriptor's save_state for a pane: the text (copied), or nullopt for
    // null or a missing entry.
    std::optional<std::string> save_state(Plugin& plugin, int32_t pane) { return calls_.save_state(plugin, pane); }
    bool load_state(Plugin& plugin, int32_t pane, const std::string& text) {
        return calls_.load_state(plugin, pane, text);
    }
    bool run_command(std::string_view id) { return calls_.run_command(id); }
    bool press_chord(std::string_view chord) { return calls_.press_chord(chord); }  // runs the command bound to it
    // Calls every subscriber of the event; returns how many were called.
    int fire_event(std::string_view event, std::string_view payload = {}) { return calls_.fire_event(event, payload); }
    // Calls into a plug-in as the host does (see PluginCalls).
    template <class F>
    void dispatch(Plugin& plugin, const char* entry, F&& fn) {
        calls_.dispatch(plugin, entry, std::forward<F>(fn));
    }
    // Replaces the GL context, tells every service (the panels' context-reset
    // handlers run).
    bool simulate_context_reset(std::string* error = nullptr) { return gl_.replace(error); }

    // ---- canvases ----
    // Draws a shown canvas now (its draw callback runs) and returns the pixels.
    std::optional<CanvasImage> draw_canvas(WidgetHandle canvas, std::string* error = nullptr) {
        return service<Canvases>().draw(canvas, error);
    }
    const CanvasImage* last_canvas_image(WidgetHandle canvas) const { return service<Canvases>().last_image(canvas); }

    // ---- services ----
    FaultLog& faults() { return faults_; }
    LogBook& log() { return service<LogBook>(); }
    CommandRegistry& commands() { return service<CommandRegistry>(); }
    EventBus& events() { return service<EventBus>(); }
    ConfigStore& config() { return service<ConfigStore>(); }
    Vault& vault() { return service<Vault>(); }
    Desktop& desktop() { return service<Desktop>(); }
    WidgetTree& widgets() { return service<WidgetTree>(); }
    PanelRegistry& panels() { return service<PanelRegistry>(); }
    // Every service, in catalogue order.
    std::vector<Service*> services() const { return services_.all(); }
    // The service of type S (one per type).
    template <class S>
    S& service() const {
        return services_.get<S>();
    }
    // The GL context, made now when it was not yet (null without one; gl_error() says why).
    GlContext* gl() { return gl_.gl(); }
    const std::string& gl_error() const { return gl_.error(); }
    // Problems met while opening the profile (unreadable config or vault file...).
    const std::vector<std::string>& startup_problems() const { return profile_.problems(); }
    // Why the profile folder could not be made; empty when it was (or none was asked for).
    const std::string& profile_error() const { return profile_.error(); }
    // Values handed out by vault_get and not yet released, with their owner.
    const HandleTable<VaultValue, uintptr_t>& vault_values() const { return service<Vault>().values(); }

    // ---- parts, for what is made on top of the host (the command line, user actions) ----
    // Which widgets are shown, the focus between panels, closing as the user does.
    Screen& screen() { return screen_; }
    const Screen& screen() const { return screen_; }
    PluginCalls& calls() { return calls_; }
    PluginRoster& roster() { return plugins_; }
    FrameDriver& frames() { return frames_; }
    HostGl& host_gl() { return gl_; }

private:
    HostOptions options_;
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
