#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "korvid/panel/dsp_panel.h"
#include "plugin_support/host_api.h"
#include "plugin_support/logger.h"
#include "plugin_support/notifier.h"

namespace kelvane::plugin::korvid {

// The plug-in object: owns every panel, in creation order. Panels are never
// reused and panels the user closed are kept (and updated) until shutdown.
class DspPanelManager {
public:
    DspPanelManager() = default;
    ~DspPanelManager() { destroy_all(); }
    DspPanelManager(const DspPanelManager&) = delete;
    DspPanelManager& operator=(const DspPanelManager&) = delete;

    // Stores the host and opens the first panel (none with a null host).
    void init(HostApi host);
    // One more panel: its host panel id, or -1 when the host refused it.
    int32_t create_panel();
    // Destroys every panel (and with it its host panel).
    void destroy_all();
    // Drops panels that failed, then updates the others in creation order.
    void update();

    const HostApi& host() const { return host_; }
    // Lines with the plug-in's name as source, cut to 1024 bytes.
    const Logger& log() const { return log_; }
    const std::vector<std::unique_ptr<DspPanel>>& panels() const { return panels_; }

private:
    // The new panel, or null (logged) when the host refused it.
    std::unique_ptr<DspPanel> make_panel();

    HostApi host_;
    Logger log_;
    Notifier notices_;
    std::vector<std::unique_ptr<DspPanel>> panels_;
};

// How every korvid log line is sent: the plug-in's name as source, cut to 1024 bytes.
Logger make_logger(HostApi host);
// What korvid tells the person: notifications titled "Korvid", up for 3 when
// they answer and 5 when the person must act.
Notifier make_notifier(HostApi host);

}  // namespace kelvane::plugin::korvid
