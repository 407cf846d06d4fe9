#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "devhost/canvas_image.h"
#include "devhost/canvases.h"
#include "devhost/command_registry.h"
#include "devhost/config_store.h"
#include "devhost/desktop.h"
#include "devhost/event_bus.h"
#include "devhost/fault_log.h"
#include "devhost/gl_context.h"
#include "devhost/host_clock.h"
#include "devhost/log_book.h"
#include "devhost/panel_registry.h"
#include "devhost/plugin.h"
#include "devhost/service.h"
#include "devhost/vault.h"
#include "devhost/widget_tree.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

class HostServiceContext;

using TableAdjust = std::function<void(KelvaneHostTable&)>;

struct HostOptions {
    // Configuration (config.json), vault (vault.json) and log (logs/kelvane.log)
    // live here; empty keeps all of them in memory.
    std::string profile_dir;
    bool gl = true;                 // make the headless GL context
    bool echo_faults = true;        // print each fault to standard error
    FILE* echo_log = nullptr;       // also print each log line there
    FILE* echo_problems = nullptr;  // print the host's own warnings and errors there (a failed config write...)
    // Print the plug-ins' warnings and errors there as they are logged (a person at a terminal).
    FILE* echo_plugin_problems = nullptr;
    bool paint_each_frame = true;  // draw every shown canvas after each frame
    // Log lines (and notifications) kept in memory; older ones are let go and
    // counted. The log file, with a profile, keeps every line.
    size_t log_capacity = LogBook::kDefaultCapacity;
    // Call the plug-in's own callbacks when it changes a widget itself (set_text...).
    bool programmatic_changes_fire_callbacks = false;
    TableAdjust adjust_table;  // applied to the table of every plug-in
    int window_width = 1280;
    int window_height = 800;
    std::array<int, 2> default_canvas_size{320, 240};  // for canvases created with a size <= 0
    std::array<float, 4> canvas_clear{0.0f, 0.0f, 0.0f, 1.0f};
};

struct PluginOptions {
    bool init = true;          // call init right after loading
    TableAdjust adjust_table;  // e.g. [](KelvaneHostTable& t) { t.vault_set = nullptr; }
    std::string name;          // name when the plug-in gives none (default: the file's stem)
};

// The stand-in terminal: loads plug-ins, gives each its own host object over
// one table of operations, keeps the services they use (a list of Service,
// see service_catalogue.cpp), drives frames and the host clock, and records
// every plug-in fault it catches (see faults()).
//
// Everything here runs on the thread that made the Host (the host thread);
// plug-ins may call only the operations of the log (and those a service
// declares thread-safe) from other threads.
//
// Services see the host only through the narrow ServiceContext given to
// their start (host_service_context.h), never as a whole.
class Host {
public:
    explicit Host(HostOptions options = {});
    ~Host();  // shuts every running plug-in down (last loaded first) and unloads it
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // ---- plug-ins ----
    Plugin* load_plugin(const std::string& path, const PluginOptions& options = {}, std::string* error = nullptr);
    // A descriptor that lives in this process (no library).
    Plugin* add_plugin(const PluginDescriptor* descriptor, const PluginOptions& options, std::string* error = nullptr);
    bool init_plugin(Plugin& plugin);      // true when init returned 0
    void shutdown_plugin(Plugin& plugin);  // shutdown, then every service drops what the plug-in owned
    void unload_plugin(Plugin& plugin);    // shutdown when running, then closes the library
    Plugin* plugin(std::string_view name) const;
    std::vector<Plugin*> plugins() const;

    // ---- driving ----
    // Moves the host clock by `seconds`, lets the services follow, calls every
    // running plug-in's on_frame with that time, then (by default) draws the shown canvases.
    void run_frame(double seconds);
    void run_frames(int count, double seconds);
    // A frame whose time is the real time since the previous such frame (0 for the first).
    void run_frame_realtime();
    const HostClock& clock() const { return clock_; }
    // The descriptor's create_panel; nullopt when the plug-in has none.
    std::optional<int32_t> create_panel(Plugin& plugin);
    // The descriptor's save_state for a pane: the text (copied), or nullopt for
    // null or a missing entry.
    std::optional<std::string> save_state(Plugin& plugin, int32_t pane);
    bool load_state(Plugin& plugin, int32_t pane, const std::string& text);
    bool run_command(std::string_view id);
    bool press_chord(std::string_view chord);  // runs the command bound to it
    // Calls every subscriber of the event; returns how many were called.
    int fire_event(std::string_view event, std::string_view payload = {});
    // Replaces the GL context, tells every service (the panels' context-reset
    // handlers run).
    bool simulate_context_reset(std::string* error = nullptr);

    // ---- canvases ----
    // Draws a shown canvas now (its draw callback runs) and returns the pixels.
    std::optional<CanvasImage> draw_canvas(WidgetHandle canvas, std::string* error = nullptr) {
        return canvases_->draw(canvas, error);
    }
    const CanvasImage* last_canvas_image(WidgetHandle canvas) const { return canvases_->last_image(canvas); }
    std::array<int, 2> canvas_pixel_size(const Widget& canvas) const { return canvases_->pixel_size(canvas); }

    // ---- services ----
    const HostOptions& options() const { return options_; }
    FaultLog& faults() { return faults_; }
    LogBook& log() { return *log_; }
    CommandRegistry& commands() { return *commands_; }
    EventBus& events() { return *events_; }
    ConfigStore& config() { return *config_; }
    Vault& vault() { return *vault_; }
    Desktop& desktop() { return *desktop_; }
    WidgetTree& widgets() { return *widgets_; }
    const WidgetTree& widgets() const { return *widgets_; }
    PanelRegistry& panels() { return *panels_; }
    const PanelRegistry& panels() const { return *panels_; }
    Canvases& canvases() { return *canvases_; }
    // Every service, in catalogue order.
    std::vector<Service*> services() const;
    // The service of type S (one per type); null when the catalogue has none.
    template <class S>
    S* find_service() const {
        auto it = by_type_.find(std::type_index(typeid(S)));
        return it == by_type_.end() ? nullptr : static_cast<S*>(it->second);
    }
    template <class S>
    S& service() const {
        S* s = find_service<S>();
        if (!s) missing_service(typeid(S).name());
        return *s;
    }
    GlContext* gl() { return gl_.get(); }
    const std::string& gl_error() const { return gl_error_; }
    // Problems met while opening the profile (unreadable config or vault file...).
    const std::vector<std::string>& startup_problems() const { return startup_problems_; }
    void report_startup_problem(std::string problem) { startup_problems_.push_back(std::move(problem)); }
    // Why the profile folder could not be made; empty when it was (or none was asked for).
    const std::string& profile_error() const { return profile_error_; }
    // A file of the profile folder; empty without a profile (the service keeps it in memory).
    std::string profile_path(std::string_view leaf) const;

    // ---- for the host operations and the user actions ----
    bool on_host_thread() const { return std::this_thread::get_id() == host_thread_; }
    void fault(const Plugin* plugin, std::string op, std::string message);
    // Calls into a plug-in: GL current, then checks, once the outermost call
    // returns, that the plug-in left no panel inside begin_panel_update.
    template <class F>
    void dispatch(Plugin& plugin, const char* entry, F&& fn) {
        enter_plugin();
        std::forward<F>(fn)();
        leave_plugin(plugin, entry);
    }
    // The open panel or shown dialog whose tree holds the widget, with nothing
    // hidden on the way up: only such widgets can be seen and used.
    bool widget_shown(WidgetHandle handle) const;
    const Panel* panel_of(WidgetHandle handle) const;  // open or closed
    const Dialog* dialog_of(WidgetHandle handle) const;
    // Moves keyboard focus between panels, calling the focus handlers.
    void set_focused_panel(int32_t panel);
    // Closes a panel or dialog on the user's behalf; its callbacks never fire again.
    bool close_panel(int32_t panel);
    bool close_dialog(int32_t dialog);
    // Values handed out by vault_get and not yet released, with their owner.
    const HandleTable<VaultValue, uintptr_t>& vault_values() const { return vault_->values(); }
    std::array<int, 2> panel_size_for(std::string_view placement, float fraction) const;

private:
    Plugin* adopt(std::unique_ptr<Plugin> plugin, const PluginOptions& options, std::string* error);
    void enter_plugin();
    void leave_plugin(Plugin& plugin, const char* entry);
    void forget_everything_of(Plugin& plugin);
    [[noreturn]] static void missing_service(const char* type);

    HostOptions options_;
    std::thread::id host_thread_;
    FaultLog faults_;
    HostClock clock_;
    std::string profile_error_;
    std::vector<std::string> startup_problems_;
    std::unique_ptr<GlContext> gl_;
    std::string gl_error_;
    // Declared after the GL context: services go first.
    std::vector<std::unique_ptr<Service>> services_;
    std::unordered_map<std::type_index, Service*> by_type_;
    std::unique_ptr<HostServiceContext> service_context_;
    LogBook* log_ = nullptr;
    CommandRegistry* commands_ = nullptr;
    EventBus* events_ = nullptr;
    ConfigStore* config_ = nullptr;
    Vault* vault_ = nullptr;
    Desktop* desktop_ = nullptr;
    WidgetTree* widgets_ = nullptr;
    PanelRegistry* panels_ = nullptr;
    Canvases* canvases_ = nullptr;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    int depth_ = 0;
    double last_realtime_frame_ = -1;
};

}  // namespace kelvane::devhost
