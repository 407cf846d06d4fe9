#include "devhost/host.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "devhost/host_service_context.h"
#include "devhost/host_table.h"
#include "devhost/service_catalogue.h"
#include "platform/app_paths.h"
#include "platform/clock.h"
#include "platform/private_file.h"

namespace kelvane::devhost {
namespace {

std::string file_stem(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.find('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

}  // namespace

Host::Host(HostOptions options) : options_(std::move(options)), host_thread_(std::this_thread::get_id()) {
    faults_.set_echo(options_.echo_faults);
    if (!options_.profile_dir.empty()) {
        std::string why;
        if (!platform::make_private_dir(options_.profile_dir, &why) ||
            !platform::make_private_dir(platform::join_path(options_.profile_dir, "logs"), &why)) {
            profile_error_ = why;
            startup_problems_.push_back(why);
        }
    }
    if (options_.gl) {
        gl_ = GlContext::create(&gl_error_);
        if (!gl_) startup_problems_.push_back("GL: " + gl_error_);
    }
    for (const ServiceEntry& entry : service_catalogue()) {
        if (!entry.make) continue;
        std::unique_ptr<Service> s = entry.make(*this);
        Service& ref = *s;
        by_type_.emplace(std::type_index(typeid(ref)), s.get());
        services_.push_back(std::move(s));
    }
    log_ = &service<LogBook>();
    commands_ = &service<CommandRegistry>();
    events_ = &service<EventBus>();
    config_ = &service<ConfigStore>();
    vault_ = &service<Vault>();
    desktop_ = &service<Desktop>();
    widgets_ = &service<WidgetTree>();
    panels_ = &service<PanelRegistry>();
    canvases_ = &service<Canvases>();
    log_->set_echo(options_.echo_log);
    log_->set_problem_echo(options_.echo_problems);
    log_->set_plugin_problem_echo(options_.echo_plugin_problems);
    service_context_ = std::make_unique<HostServiceContext>(*this);
    for (const auto& s : services_) s->start(*service_context_);
}

Host::~Host() {
    while (!plugins_.empty()) unload_plugin(*plugins_.back());
    by_type_.clear();
    services_.clear();
    gl_.reset();
}

void Host::missing_service(const char* type) {
    std::fprintf(stderr, "devhost: no service of type %s in the catalogue\n", type);
    std::abort();
}

std::vector<Service*> Host::services() const {
    std::vector<Service*> out;
    for (const auto& s : services_) out.push_back(s.get());
    return out;
}

std::string Host::profile_path(std::string_view leaf) const {
    return options_.profile_dir.empty() ? std::string() : platform::join_path(options_.profile_dir, std::string(leaf));
}

void Host::fault(const Plugin* plugin, std::string op, std::string message) {
    faults_.record(Fault{plugin ? plugin->name() : std::string("host"), std::move(op), std::move(message)});
}

// ---- plug-ins ----

Plugin* Host::load_plugin(const std::string& path, const PluginOptions& options, std::string* error) {
    OpenedLibrary lib = open_plugin_library(path, error);
    if (!lib.library) return nullptr;
    auto p = std::make_unique<Plugin>(*this, path, lib.library, lib.descriptor, host_table());
    PluginOptions named = options;
    if (named.name.empty()) named.name = file_stem(path);
    return adopt(std::move(p), named, error);
}

Plugin* Host::add_plugin(const PluginDescriptor* descriptor, const PluginOptions& options, std::string* error) {
    if (!descriptor) {
        if (error) *error = "no descriptor";
        return nullptr;
    }
    auto p = std::make_unique<Plugin>(*this, "(in process)", nullptr, descriptor, host_table());
    PluginOptions named = options;
    if (named.name.empty()) named.name = "plugin";
    return adopt(std::move(p), named, error);
}

Plugin* Host::adopt(std::unique_ptr<Plugin> p, const PluginOptions& options, std::string* error) {
    std::string problems = p->read_info(options.name);
    if (!problems.empty()) fault(p.get(), "get_info", problems);
    if (plugin(p->name())) {
        if (error) *error = "a plug-in named \"" + p->name() + "\" is loaded already";
        return nullptr;
    }
    if (options_.adjust_table) options_.adjust_table(p->table());
    if (options.adjust_table) options.adjust_table(p->table());
    plugins_.push_back(std::move(p));
    Plugin* raw = plugins_.back().get();
    if (options.init && !init_plugin(*raw) && error) {
        *error = raw->name() + ": init returned " + std::to_string(raw->init_result());
    }
    return raw;
}

bool Host::init_plugin(Plugin& p) {
    if (p.state() != PluginState::loaded) return p.state() == PluginState::running;
    int32_t result = 0;
    if (p.descriptor().init) dispatch(p, "init", [&] { result = p.descriptor().init(p.host_object()); });
    p.set_init_result(result);
    if (result != 0) {
        // A plug-in that failed to start is never called again: drop what it made.
        p.set_state(PluginState::init_failed);
        forget_everything_of(p);
        return false;
    }
    p.set_state(PluginState::running);
    return true;
}

void Host::shutdown_plugin(Plugin& p) {
    if (p.state() != PluginState::running) return;
    if (p.descriptor().shutdown) dispatch(p, "shutdown", [&] { p.descriptor().shutdown(p.host_object()); });
    p.set_state(PluginState::stopped);
    forget_everything_of(p);
}

void Host::forget_everything_of(Plugin& p) {
    for (const auto& s : services_) s->forget(p);
}

void Host::unload_plugin(Plugin& p) {
    shutdown_plugin(p);
    forget_everything_of(p);
    std::erase_if(plugins_, [&](const std::unique_ptr<Plugin>& q) { return q.get() == &p; });
}

Plugin* Host::plugin(std::string_view name) const {
    for (const auto& p : plugins_) {
        if (p->name() == name) return p.get();
    }
    return nullptr;
}

std::vector<Plugin*> Host::plugins() const {
    std::vector<Plugin*> out;
    for (const auto& p : plugins_) out.push_back(p.get());
    return out;
}

// ---- dispatch ----

void Host::enter_plugin() {
    ++depth_;
    // EGL refuses only a context that is lost or gone; the plug-in then meets
    // failing GL calls of its own, as under a real host, and a canvas draw
    // says so itself.
    if (gl_) (void)gl_->make_current();
}

void Host::leave_plugin(Plugin& p, const char* entry) {
    if (--depth_ > 0) return;
    for (Panel* panel : panels_->panels()) {
        if (panel->owner == &p && panel->in_update) {
            fault(&p, "end_panel_update",
                  std::string(entry) + " returned with panel " + std::to_string(panel->id) +
                      " still inside begin_panel_update");
            panel->in_update = false;
        }
    }
}

// ---- driving ----

void Host::run_frame(double seconds) {
    clock_.advance(seconds);
    for (const auto& s : services_) s->frame(clock_);
    for (Plugin* p : plugins()) {
        if (p->state() == PluginState::running && p->descriptor().on_frame) {
            dispatch(*p, "on_frame", [&] { p->descriptor().on_frame(p->host_object(), seconds); });
        }
    }
    if (options_.paint_each_frame) canvases_->paint_shown();
}

void Host::run_frames(int count, double seconds) {
    for (int i = 0; i < count; ++i) run_frame(seconds);
}

void Host::run_frame_realtime() {
    double now = platform::monotonic_seconds();
    double dt = last_realtime_frame_ < 0 ? 0.0 : now - last_realtime_frame_;
    last_realtime_frame_ = now;
    run_frame(dt);
}

std::optional<int32_t> Host::create_panel(Plugin& p) {
    if (p.state() != PluginState::running || !p.descriptor().create_panel) return std::nullopt;
    int32_t result = 0;
    dispatch(p, "create_panel", [&] { result = p.descriptor().create_panel(p.host_object()); });
    return result;
}

std::optional<std::string> Host::save_state(Plugin& p, int32_t pane) {
    if (p.state() != PluginState::running || !p.descriptor().save_state) return std::nullopt;
    const char* text = nullptr;
    dispatch(p, "save_state", [&] { text = p.descriptor().save_state(p.host_object(), pane); });
    if (!text) return std::nullopt;
    return std::string(text);
}

bool Host::load_state(Plugin& p, int32_t pane, const std::string& text) {
    if (p.state() != PluginState::running || !p.descriptor().load_state) return false;
    dispatch(p, "load_state", [&] { p.descriptor().load_state(p.host_object(), pane, text.c_str()); });
    return true;
}

bool Host::run_command(std::string_view id) {
    const Command* c = commands_->find(id);
    if (!c) return false;
    Command copy = *c;  // the callback may register or drop commands
    if (copy.owner->state() != PluginState::running) return false;
    dispatch(*copy.owner, "command callback", [&] { copy.callback(copy.owner->host_object(), copy.user); });
    return true;
}

bool Host::press_chord(std::string_view chord) {
    const Command* c = commands_->find_by_chord(chord);
    return c && run_command(std::string(c->id));
}

int Host::fire_event(std::string_view event, std::string_view payload) {
    std::string name(event), data(payload);
    int called = 0;
    for (const Subscription& s : events_->subscribers(name)) {
        // An earlier subscriber may have dropped this one.
        if (!events_->active(s.serial) || s.owner->state() != PluginState::running) continue;
        dispatch(*s.owner, "event callback",
                 [&] { s.callback(s.owner->host_object(), name.c_str(), data.c_str(), s.user); });
        ++called;
    }
    return called;
}

bool Host::simulate_context_reset(std::string* error) {
    if (!gl_) {
        if (error) *error = "no GL context";
        return false;
    }
    if (!gl_->recreate(error)) return false;
    for (const auto& s : services_) s->context_reset();
    return true;
}

// ---- panels, focus, visibility ----

std::array<int, 2> Host::panel_size_for(std::string_view placement, float fraction) const {
    float f = std::clamp(fraction, 0.05f, 1.0f);
    int w = options_.window_width, h = options_.window_height;
    if (placement == "left" || placement == "right")
        return {static_cast<int>(std::lround(static_cast<float>(w) * f)), h};
    if (placement == "top" || placement == "bottom")
        return {w, static_cast<int>(std::lround(static_cast<float>(h) * f))};
    return {w, h};
}

const Panel* Host::panel_of(WidgetHandle handle) const {
    return panels_->panel_with_root(widgets_->root_of(handle));
}

const Dialog* Host::dialog_of(WidgetHandle handle) const {
    return panels_->dialog_with_root(widgets_->root_of(handle));
}

bool Host::widget_shown(WidgetHandle handle) const {
    const Widget* w = widgets_->find(handle);
    if (!w) return false;
    WidgetHandle root = handle;
    for (const Widget* at = w; at; at = widgets_->find(at->parent)) {
        if (at->visibility != 0) return false;
        root = at->handle;
    }
    return panels_->panel_showing(root) || panels_->dialog_showing(root);
}

void Host::set_focused_panel(int32_t id) {
    int32_t old = panels_->focused_panel;
    // A panel taking the focus takes it from the terminal pane too.
    if (id >= 0) panels_->focused_terminal_pane = 0;
    if (old == id) return;
    panels_->focused_panel = id;
    auto notify = [&](int32_t panel_id, int32_t focused) {
        Panel* panel = panels_->panel(panel_id);
        if (!panel || !panel->open || !panel->focus_handler) return;
        auto handler = panel->focus_handler;
        Plugin* owner = panel->owner;
        dispatch(*owner, "focus handler", [&] { handler.fn(owner->host_object(), panel_id, focused, handler.user); });
    };
    if (old >= 0) notify(old, 0);
    if (id >= 0) notify(id, 1);
}

bool Host::close_panel(int32_t id) {
    Panel* panel = panels_->panel(id);
    if (!panel || !panel->open) return false;
    if (panels_->focused_panel == id) set_focused_panel(-1);
    // The focus handler may have destroyed the panel.
    if (Panel* still = panels_->panel(id)) still->open = false;
    return true;
}

bool Host::close_dialog(int32_t id) {
    Dialog* d = panels_->dialog(id);
    if (!d || !d->open) return false;
    d->open = false;
    return true;
}

}  // namespace kelvane::devhost
