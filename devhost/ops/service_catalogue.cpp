// The one list of what the stand-in offers. A new service is one line here
// (see "Adding a service" in README.md); nothing else in the host changes.
#include "devhost/ops/service_catalogue.h"

#include "devhost/core/host_options.h"
#include "devhost/core/host_profile.h"
#include "devhost/ops/operation_groups.h"
#include "devhost/services/audio_capture.h"
#include "devhost/services/audio_streams.h"
#include "devhost/services/canvases.h"
#include "devhost/services/command_registry.h"
#include "devhost/services/config_store.h"
#include "devhost/services/desktop.h"
#include "devhost/services/effect_chain.h"
#include "devhost/services/event_bus.h"
#include "devhost/services/file_reads.h"
#include "devhost/services/log_book.h"
#include "devhost/services/pane_effects.h"
#include "devhost/services/panel_registry.h"
#include "devhost/services/tool_windows.h"
#include "devhost/services/vault.h"
#include "devhost/services/widget_tree.h"

namespace kelvane::devhost {

namespace {

// The services that keep a file in the profile folder.
std::unique_ptr<Service> make_log(const HostOptions& options, const HostProfile& profile) {
    // No log file when the profile folder could not be made.
    return std::make_unique<LogBook>(profile.error().empty() ? profile.path("logs/kelvane.log") : std::string(),
                                     options.log_capacity);
}
std::unique_ptr<Service> make_config(const HostOptions&, const HostProfile& profile) {
    return std::make_unique<ConfigStore>(profile.path("config.json"));
}
std::unique_ptr<Service> make_vault(const HostOptions&, const HostProfile& profile) {
    return std::make_unique<Vault>(profile.path("vault.json"));
}

}  // namespace

const ServiceCatalogue& service_catalogue() {
    static const ServiceCatalogue entries = {
        {make_log, {install_log_ops}},
        service_entry<CommandRegistry>({install_command_ops}),
        service_entry<EventBus>({install_event_ops}),
        {make_config, {install_config_ops}},
        {make_vault, {install_vault_ops}},
        service_entry<Desktop>({install_desktop_ops}),
        service_entry<FileReads>({install_file_ops}),
        service_entry<WidgetTree>({install_widget_create_ops, install_widget_edit_ops, install_widget_callback_ops}),
        service_entry<PanelRegistry>({install_panel_ops, install_dialog_ops}),
        service_entry<Canvases>({}),
        service_entry<AudioCapture>({install_audio_capture_ops}),
        service_entry<AudioStreams>({install_audio_stream_ops}),
        service_entry<EffectChain>({install_effect_chain_ops}),
        service_entry<PaneEffects>({install_pane_effect_ops}),
        service_entry<ToolWindows>({install_tool_window_ops}),
    };
    return entries;
}

}  // namespace kelvane::devhost
