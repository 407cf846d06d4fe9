#include "devhost/host.h"

#include <algorithm>
#include <cmath>

#include "devhost/canvas_renderer.h"
#include "devhost/host_table.h"
#include "devhost/key_chord.h"
#include "platform/app_paths.h"
#include "platform/clock.h"
#include "platform/private_file.h"

namespace kelvane::devhost {
namespace {

std::string in_profile(const HostOptions& o, const char* leaf) {
    return o.profile_dir.empty() ? std::string() : platform::join_path(o.profile_dir, leaf);
}

std::string file_stem(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.find('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

}  // namespace

Host::Host(HostOptions options) : options_(std::move(options)), host_thread_(std::this_thread::get_id()) {
    faults_.set_echo(options_.echo_faults);
    std::string log_path;
    if (!options_.profile_dir.empty()) {
        std::string why;
        if (!platform::make_private_dir(options_.profile_dir, &why)) startup_problems_.push_back(why);
        else if (!platform::make_private_dir(platform::join_path(options_.profile_dir, "logs"), &why))
            startup_problems_.push_back(why);
        else log_path = platform::join_path(options_.profile_dir, "logs/kelvane.log");
    }
    log_ = std::make_unique<LogBook>(log_path);
    log_->set_echo(options_.echo_log);
    if (!log_path.empty() && !log_->file_ok()) startup_problems_.push_back("cannot open " + log_path);
    config_ = std::make_unique<ConfigStore>(in_profile(options_, "config.json"));
    vault_ = std::make_unique<Vault>(in_profile(options_, "vault.json"));
    std::string why;
    if (!config_->load(&why)) startup_problems_.push_back("configuration: " + why);
    if (!vault_->load(&why)) startup_problems_.push_back("vault: " + why);
    if (options_.gl) {
        gl_ = GlContext::create(&gl_error_);
        if (!gl_) startup_problems_.push_back("GL: " + gl_error_);
    }
}

Host::~Host() {
    while (!plugins_.empty()) unload_plugin(*plugins_.back());
    canvas_images_.clear();
    gl_.reset();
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
        reclaim_vault_values(p);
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
    reclaim_vault_values(p);
    forget_everything_of(p);
}

void Host::reclaim_vault_values(Plugin& p) {
    if (size_t n = release_vault_values_of(p)) fault(&p, "vault_free", std::to_string(n) + " vault value(s) never released");
}

size_t Host::release_vault_values_of(const Plugin& p) {
    size_t released = 0;
    for (auto it = vault_values_.begin(); it != vault_values_.end();) {
        if (it->second == &p) {
            ++released;
            release_secret_copy(it->first);
            it = vault_values_.erase(it);
        } else {
            ++it;
        }
    }
    return released;
}

void Host::forget_everything_of(Plugin& p) {
    commands_.remove_owned_by(&p);
    events_.remove_owned_by(&p);
    for (Panel* panel : panels_.panels()) {
        if (panel->owner == &p) panels_.erase_panel(panel->id);
    }
    for (Dialog* d : panels_.dialogs()) {
        if (d->owner == &p) panels_.erase_dialog(d->id);
    }
    for (auto it = canvas_images_.begin(); it != canvas_images_.end();) {
        const Widget* w = widgets_.find(it->first);
        it = (!w || w->owner == &p) ? canvas_images_.erase(it) : std::next(it);
    }
    widgets_.remove_owned_by(&p);
    desktop_.remove_images_of(&p);
}

void Host::unload_plugin(Plugin& p) {
    shutdown_plugin(p);
    release_vault_values_of(p);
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
    if (gl_) gl_->make_current();
}

void Host::leave_plugin(Plugin& p, const char* entry) {
    if (--depth_ > 0) return;
    for (Panel* panel : panels_.panels()) {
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
    for (Plugin* p : plugins()) {
        if (p->state() == PluginState::running && p->descriptor().on_frame) {
            dispatch(*p, "on_frame", [&] { p->descriptor().on_frame(p->host_object(), seconds); });
        }
    }
    if (options_.paint_each_frame) paint_canvases();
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
    const Command* c = commands_.find(id);
    if (!c) return false;
    Command copy = *c;  // the callback may register or drop commands
    if (copy.owner->state() != PluginState::running) return false;
    dispatch(*copy.owner, "command callback", [&] { copy.callback(copy.owner->host_object(), copy.user); });
    return true;
}

bool Host::press_chord(std::string_view chord) {
    const Command* c = commands_.find_by_chord(chord);
    return c && run_command(std::string(c->id));
}

int Host::fire_event(std::string_view event, std::string_view payload) {
    std::string name(event), data(payload);
    int called = 0;
    for (const Subscription& s : events_.subscribers(name)) {
        // An earlier subscriber may have dropped this one.
        if (!events_.active(s.serial) || s.owner->state() != PluginState::running) continue;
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
    std::vector<int32_t> ids;
    for (const Panel* panel : panels_.panels()) ids.push_back(panel->id);
    for (int32_t id : ids) {
        // An earlier handler may have destroyed this panel.
        Panel* panel = panels_.panel(id);
        if (!panel || !panel->open || !panel->reset_handler) continue;
        auto handler = panel->reset_handler;
        Plugin* owner = panel->owner;
        dispatch(*owner, "context reset handler", [&] { handler.fn(id, handler.user); });
    }
    return true;
}

// ---- panels, focus, visibility ----

std::array<int, 2> Host::panel_size_for(std::string_view placement, float fraction) const {
    float f = std::clamp(fraction, 0.05f, 1.0f);
    int w = options_.window_width, h = options_.window_height;
    if (placement == "left" || placement == "right") return {static_cast<int>(std::lround(static_cast<float>(w) * f)), h};
    if (placement == "top" || placement == "bottom") return {w, static_cast<int>(std::lround(static_cast<float>(h) * f))};
    return {w, h};
}

const Panel* Host::panel_of(WidgetHandle handle) const { return panels_.panel_with_root(widgets_.root_of(handle)); }

const Dialog* Host::dialog_of(WidgetHandle handle) const { return panels_.dialog_with_root(widgets_.root_of(handle)); }

bool Host::widget_shown(WidgetHandle handle) const {
    const Widget* w = widgets_.find(handle);
    if (!w) return false;
    WidgetHandle root = handle;
    for (const Widget* at = w; at; at = widgets_.find(at->parent)) {
        if (at->visibility != 0) return false;
        root = at->handle;
    }
    return panels_.panel_showing(root) || panels_.dialog_showing(root);
}

void Host::set_focused_panel(int32_t id) {
    int32_t old = panels_.focused_panel;
    if (old == id) return;
    panels_.focused_panel = id;
    auto notify = [&](int32_t panel_id, int32_t focused) {
        Panel* panel = panels_.panel(panel_id);
        if (!panel || !panel->open || !panel->focus_handler) return;
        auto handler = panel->focus_handler;
        Plugin* owner = panel->owner;
        dispatch(*owner, "focus handler",
                 [&] { handler.fn(owner->host_object(), panel_id, focused, handler.user); });
    };
    if (old >= 0) notify(old, 0);
    if (id >= 0) notify(id, 1);
}

bool Host::close_panel(int32_t id) {
    Panel* panel = panels_.panel(id);
    if (!panel || !panel->open) return false;
    if (panels_.focused_panel == id) set_focused_panel(-1);
    // The focus handler may have destroyed the panel.
    if (Panel* still = panels_.panel(id)) still->open = false;
    return true;
}

bool Host::close_dialog(int32_t id) {
    Dialog* d = panels_.dialog(id);
    if (!d || !d->open) return false;
    d->open = false;
    return true;
}

// ---- canvases ----

std::array<int, 2> Host::canvas_pixel_size(const Widget& canvas) const {
    if (canvas.layout_size) return *canvas.layout_size;
    auto pick = [](float v, int fallback) {
        return v >= 1.0f && v <= kMaxCanvasSide ? static_cast<int>(std::lround(v)) : fallback;
    };
    return {pick(canvas.width, options_.default_canvas_size[0]), pick(canvas.height, options_.default_canvas_size[1])};
}

std::optional<CanvasImage> Host::draw_canvas(WidgetHandle handle, std::string* error) {
    const Widget* w = widgets_.find(handle);
    if (!w || w->kind != WidgetKind::canvas) {
        if (error) *error = "widget " + std::to_string(handle) + " is not a canvas";
        return std::nullopt;
    }
    if (!widget_shown(handle)) {
        if (error) *error = "canvas " + std::to_string(handle) + " is not shown";
        return std::nullopt;
    }
    if (!gl_) {
        if (error) *error = "no GL context: " + gl_error_;
        return std::nullopt;
    }
    gl_->make_current();
    auto [width, height] = canvas_pixel_size(*w);
    CanvasDraw how{width, height, options_.canvas_clear};
    Plugin* owner = w->owner;
    auto draw = w->on_draw;
    CanvasInfo info{handle, width, height};
    unsigned gl_error = 0;
    auto image = render_canvas(
        how,
        [&] {
            if (draw) dispatch(*owner, "draw callback", [&] { draw.fn(&info, draw.user); });
        },
        &gl_error, error);
    if (gl_error != 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%04x", gl_error);
        fault(owner, "draw callback", std::string("left GL error ") + hex + " on canvas " + std::to_string(handle));
    }
    if (image) canvas_images_[handle] = *image;
    return image;
}

const CanvasImage* Host::last_canvas_image(WidgetHandle canvas) const {
    auto it = canvas_images_.find(canvas);
    return it == canvas_images_.end() ? nullptr : &it->second;
}

void Host::paint_canvases() {
    if (!gl_) return;
    std::vector<WidgetHandle> canvases;
    auto collect = [&](WidgetHandle root) {
        for (WidgetHandle h : widgets_.subtree(root)) {
            const Widget* w = widgets_.find(h);
            if (w && w->kind == WidgetKind::canvas && w->on_draw && widget_shown(h)) canvases.push_back(h);
        }
    };
    for (const Panel* p : panels_.panels()) {
        if (p->open && p->root) collect(p->root);
    }
    for (const Dialog* d : panels_.dialogs()) {
        if (d->open && d->shown && d->root) collect(d->root);
    }
    // Each draw may change the tree; a canvas gone by its turn is skipped.
    for (WidgetHandle h : canvases) {
        if (widget_shown(h)) draw_canvas(h, nullptr);
    }
}

}  // namespace kelvane::devhost
