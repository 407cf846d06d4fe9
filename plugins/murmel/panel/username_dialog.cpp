#include "murmel/panel/username_dialog.h"

#include <cstring>

#include "plugin_support/panel/widget_styles.h"

namespace kelvane::plugin::murmel {
namespace {

constexpr int32_t kNameDialogWidth = 320;
constexpr int32_t kNameDialogHeight = 120;
constexpr float kNameColumnSpacing = 10.0f;
// The input is read into a buffer of this size, as it always was.
constexpr size_t kInputBytes = 256;

}  // namespace

void UsernameDialog::open(std::string_view name) {
    if (dialog_ && dialog_->is_open()) return;
    // One the user closed is gone with its callbacks before a new one comes.
    close();
    auto dialog = std::make_unique<HostDialog>(log_, DialogFrame{"Edit Username", kNameDialogWidth, kNameDialogHeight});
    if (!dialog->created()) return;
    dialog_ = std::move(dialog);
    build(name);
}

void UsernameDialog::build(std::string_view name) {
    const HostApi& host = log_.host();
    dialog_->clear();
    const WidgetHandle column = host.create_column(kNameColumnSpacing);
    const WidgetHandle note = host.create_label("Visible to other devices on your LAN", styles::kLabelMuted);
    input_ = host.create_text_input("Enter username...");
    const WidgetHandle save_button = host.create_button("Save", styles::kButtonPrimary);
    dialog_->callbacks().on_click(save_button, [this] { save(); });
    for (WidgetHandle w : {note, input_, save_button}) host.add_child(column, w);
    dialog_->set_root(column);
    if (input_ != kNoWidget) host.set_text(input_, std::string(name).c_str());
    dialog_->show();
}

void UsernameDialog::save() const {
    if (input_ == kNoWidget) return;
    char buffer[kInputBytes] = {};
    // A failed read leaves the zero-filled buffer: an empty name, which the
    // name rule turns into the default.
    (void)log_.host().get_text(input_, buffer, sizeof buffer);
    buffer[sizeof buffer - 1] = '\0';
    saved_(std::string(buffer, std::strlen(buffer)));
}

void UsernameDialog::close() {
    dialog_.reset();
    input_ = kNoWidget;
}

}  // namespace kelvane::plugin::murmel
