#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "kelvane/plugin_api.h"
#include "korvid/panel/dsp_panel.h"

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
    void init(KelvaneHost* host);
    // One more panel: its host panel id, or -1 when the host refused it.
    int32_t create_panel();
    // Destroys every panel (and with it its host panel).
    void destroy_all();
    // Drops panels that failed, then updates the others in creation order.
    void update();

    KelvaneHost* host() const { return host_; }
    const std::vector<std::unique_ptr<DspPanel>>& panels() const { return panels_; }

private:
    // The new panel, or null (logged) when the host refused it.
    std::unique_ptr<DspPanel> make_panel();

    KelvaneHost* host_ = nullptr;
    std::vector<std::unique_ptr<DspPanel>> panels_;
};

// Logs an error line with the plug-in's name as source, cut to 1024 bytes.
void log_error(KelvaneHost* host, const char* text);
void log_info(KelvaneHost* host, const char* text);

}  // namespace kelvane::plugin::korvid
