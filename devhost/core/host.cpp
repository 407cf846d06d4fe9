/*
 * Builds the Host's parts in member declaration order, each part taking references to parts
 * already made. It then applies the echo options and starts the services with a context that
 * points at those parts.
 */
#include "devhost/core/host.h"

#include "devhost/core/host_table.h"

namespace kelvane::devhost {

Host::Host(const ServiceCatalogue& catalogue, HostOptions options)
    : options_(std::move(options)),
      table_(make_host_table(catalogue)),
      profile_(options_.profile_dir),
      gl_(options_.gl, options_.gl_start, profile_, services_),
      services_(catalogue, options_, profile_),
      calls_(gl_, services_.get<PanelRegistry>(), faults_, services_.get<CommandRegistry>(), services_.get<EventBus>()),
      screen_({options_.window_width, options_.window_height}, services_.get<PanelRegistry>(),
              services_.get<WidgetTree>(), calls_),
      operations_(services_, screen_, calls_, faults_, options_.programmatic_changes_fire_callbacks),
      plugins_(table_, operations_, services_, calls_, faults_, options_.adjust_table),
      frames_(services_, plugins_, calls_, options_.paint_each_frame ? &services_.get<Canvases>() : nullptr) {
    faults_.set_echo(options_.echo_faults);
    LogBook& log = services_.get<LogBook>();
    log.set_echo(options_.echo_log);
    log.set_problem_echo(options_.echo_problems);
    log.set_plugin_problem_echo(options_.echo_plugin_problems);
    // Made only once every part it refers to exists, then handed to services_.start, which must
    // come last.
    service_context_ = std::make_unique<HostServiceContext>(
        faults_, profile_, calls_, frames_, gl_, CanvasDefaults{options_.default_canvas_size, options_.canvas_clear},
        services_.get<WidgetTree>(), services_.get<PanelRegistry>(), screen_);
    services_.start(*service_context_);
}

Host::~Host() {
    // Unloading happens in the body, before any member is destroyed, so services and calls still
    // exist while the plug-ins shut down.
    plugins_.unload_all();
}

}  // namespace kelvane::devhost
