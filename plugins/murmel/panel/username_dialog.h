#pragma once
// The "Edit Username" dialog the panel's Edit button opens: a note, a text
// input holding the name in force and a Save button. What Save read goes to
// the action the dialog was made with; the dialog stays open until the
// plug-in closes it (once it applied the name).

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "plugin_support/logger.h"
#include "plugin_support/panel/host_dialog.h"

namespace kelvane::plugin::murmel {

class UsernameDialog {
public:
    using Saved = std::function<void(std::string text)>;

    UsernameDialog(const Logger& log, Saved saved) : log_(log), saved_(std::move(saved)) {}
    UsernameDialog(const UsernameDialog&) = delete;
    UsernameDialog& operator=(const UsernameDialog&) = delete;

    // Shows the dialog with `name` in its input, unless it is open already.
    void open(std::string_view name);
    // Destroys the dialog; only outside its Save button.
    void close();

private:
    void build(std::string_view name);
    void save() const;

    Logger log_;
    Saved saved_;
    std::unique_ptr<HostDialog> dialog_;  // null while none is shown
    WidgetHandle input_ = kNoWidget;
};

}  // namespace kelvane::plugin::murmel
