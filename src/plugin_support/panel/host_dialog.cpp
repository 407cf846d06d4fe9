#include "plugin_support/panel/host_dialog.h"

#include <algorithm>

namespace kelvane {
namespace {

constexpr int32_t kNoDialogFlags = 0;

}  // namespace

HostDialog::HostDialog(const Logger& log, const DialogFrame& frame)
    : log_(log),
      // Any negative id is the host's refusal.
      id_(std::max(-1, log.host().create_dialog(frame.title, frame.width, frame.height, kNoDialogFlags))),
      writer_(log.host()),
      callbacks_(log.host(), log) {}

HostDialog::~HostDialog() {
    close();
}

DialogStatus HostDialog::status() const {
    if (!created() || closed_) return DialogStatus::dismissed;
    // Only the host's own "closed" ends it: a host that cannot tell leaves the
    // dialog up until the plug-in closes it, rather than withdrawing a question
    // the user has not seen yet.
    const std::optional<int32_t> answer = host().is_dialog_open(id_);
    return answer && *answer == 0 ? DialogStatus::dismissed : DialogStatus::open;
}

void HostDialog::clear() const {
    if (created() && !closed_) (void)host().clear_dialog(id_);  // a host without the entry has nothing to clear
}

void HostDialog::set_root(WidgetHandle root) const {
    // A host without the entry shows an empty dialog, which the user can still close.
    if (created() && !closed_) (void)host().set_dialog_root(id_, root);
}

void HostDialog::show() const {
    // A host without the entry never shows it; its status then says what the host can tell.
    if (created() && !closed_) (void)host().show_dialog(id_);
}

void HostDialog::close() {
    if (created() && !closed_) (void)host().destroy_dialog(id_);  // harmless on an id the user closed
    closed_ = true;
}

}  // namespace kelvane
