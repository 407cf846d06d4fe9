/*
 * Builds the host's parts, caches the services it uses by type, then starts them all; the
 * destructor unloads every plug-in. The request methods mirror those of PluginCalls: each checks
 * that the plug-in is running and has the entry, then runs it through dispatch.
 */
#include "devhost/host.h"

namespace kelvane::devhost {

// Members initialise in declaration order. Because these initialisers read options_, profile_ and
// gl_, those members must be declared before the parts that use them.
Host::Host(HostOptions options)
    : options_(std::move(options)),
      host_thread_(std::this_thread::get_id()),
      profile_(options_.profile_dir),
      gl_(options_.gl, options_.gl_start, profile_),
      service_context_(*this, profile_, gl_),
      services_(options_, profile_),
      calls_(*this, gl_),
      screen_(*this),
      plugins_(*this, services_),
      frames_(*this, services_, plugins_) {
    faults_.set_echo(options_.echo_faults);
    // Each get aborts when the catalogue lacks the service, so a host missing any of these nine
    // stops here.
    log_ = &services_.get<LogBook>();
    commands_ = &services_.get<CommandRegistry>();
    events_ = &services_.get<EventBus>();
    config_ = &services_.get<ConfigStore>();
    vault_ = &services_.get<Vault>();
    desktop_ = &services_.get<Desktop>();
    widgets_ = &services_.get<WidgetTree>();
    panels_ = &services_.get<PanelRegistry>();
    canvases_ = &services_.get<Canvases>();
    log_->set_echo(options_.echo_log);
    log_->set_problem_echo(options_.echo_problems);
    log_->set_plugin_problem_echo(options_.echo_plugin_problems);
    // Started after the log's echo settings are applied, so anything logged while the services
    // start already follows them.
    services_.start(service_context_);
}

Host::~Host() {
    // Unloads last loaded first, shutting running plug-ins down while the member services still
    // exist.
    plugins_.unload_all();
}

void Host::fault(const Plugin* plugin, std::string op, std::string message) {
    // A fault with no plug-in is filed under the name "host".
    faults_.record(Fault{plugin ? plugin->name() : std::string("host"), std::move(op), std::move(message)});
}

// ---- driving ----

void Host::run_frames(int count, double seconds) {
    for (int i = 0; i < count; ++i) run_frame(seconds);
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
    // Null text means no state; an empty string still yields a value.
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
    // Services hear of a new context only when the GL holder replaced it; on failure nothing is
    // reset and false is returned.
    if (!gl_.replace(error)) return false;
    services_.context_reset();
    return true;
}

}  // namespace kelvane::devhost
