/*
 * Builds the korvid logger and notifier and keeps the manager's list of panels. init stores the
 * host, makes the logger and notifier, and opens a first panel unless the raw host is null;
 * create_panel adds more panels through the same make_panel path. make_panel treats a negative
 * panel id as the host refusing, logs it, tells the person, and returns null, so a refused panel
 * never enters the list. update first drops failed panels, destroying them, then updates the rest
 * in creation order.
 */
#include "korvid/plugin/dsp_panel_manager.h"

#include <algorithm>

namespace kelvane::plugin::korvid {

namespace {

constexpr const char* kSource = "korvid";
constexpr size_t kLogLineBytes = 1024;
constexpr const char* kPanelFailed = "Failed to create DSP panel";
// An answer is glanced at; a problem waits to be read.
constexpr int32_t kAnswerDuration = 3;
constexpr int32_t kProblemDuration = 5;

}  // namespace

Logger make_logger(HostApi host) {
    return Logger(host, kSource, kLogLineBytes);
}

Notifier make_notifier(HostApi host) {
    // The first duration is kAnswerDuration and the other two share kProblemDuration.
    return Notifier(host, "Korvid", NoticeDurations{kAnswerDuration, kProblemDuration, kProblemDuration});
}

void DspPanelManager::init(HostApi host) {
    host_ = host;
    log_ = make_logger(host);
    notices_ = make_notifier(host);
    // The logger and notifier are set even with a null host, so log() works; only the panel is
    // skipped.
    if (host_.raw() == nullptr) return;
    if (auto panel = make_panel()) panels_.push_back(std::move(panel));
}

std::unique_ptr<DspPanel> DspPanelManager::make_panel() {
    auto panel = std::make_unique<DspPanel>(log_, notices_);
    // A negative id means the host refused the panel; returning null discards the DspPanel at
    // once.
    if (panel->panel_id() < 0) {
        log_.error(kPanelFailed);
        // The person asked for a panel and sees none: say so where they look.
        notices_.tell("The Korvid panel could not be opened: the host refused to create it", NoticeLevel::warn);
        return nullptr;
    }
    return panel;
}

int32_t DspPanelManager::create_panel() {
    // With no host, no panel is attempted and the call reports -1, like a refusal.
    if (host_.raw() == nullptr) return -1;
    auto panel = make_panel();
    if (!panel) return -1;
    const int32_t id = panel->panel_id();
    panels_.push_back(std::move(panel));
    return id;
}

void DspPanelManager::destroy_all() {
    panels_.clear();
}

void DspPanelManager::update() {
    // Failed panels are erased, and so destroyed, before the loop, so none of them is updated
    // again.
    std::erase_if(panels_, [](const std::unique_ptr<DspPanel>& panel) { return panel->failed(); });
    for (const auto& panel : panels_) panel->update();
}

}  // namespace kelvane::plugin::korvid
