#pragma once
#include <cstdint>

#include "kelvane/plugin_api.h"
#include "lumetta/panel/params_window_view.h"
#include "plugin_support/logger.h"

namespace kelvane::plugin::lumetta {

// The parameter window on the host: the effect's name, a separator and a
// slider per tunable uniform. The host calls its change callback without a
// user pointer, so the plug-in hands in one that finds its own object.
// Destroying it destroys the host window (also one the user closed: the
// plug-in cannot tell).
class ParamsWindow {
public:
    // Creates, fills and shows the window; created() is false (and the
    // refusal logged) when the host refused it.
    ParamsWindow(const Logger& log, const ParamsWindowView& view, WindowChangeCallback changed);
    ~ParamsWindow();
    ParamsWindow(const ParamsWindow&) = delete;
    ParamsWindow& operator=(const ParamsWindow&) = delete;

    [[nodiscard]] bool created() const { return id_ >= 0; }
    int32_t id() const { return id_; }

private:
    void fill(const ParamsWindowView& view, WindowChangeCallback changed) const;

    Logger log_;
    int32_t id_;
};

}  // namespace kelvane::plugin::lumetta
