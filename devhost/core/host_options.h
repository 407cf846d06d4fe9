#pragma once
#include <array>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

#include "devhost/services/log_book.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

using TableAdjust = std::function<void(KelvaneHostTable&)>;

// When the host makes its GL context.
enum class GlStart {
    // Before the first call into a plug-in, as in the terminal, where a
    // context is current in every plug-in call: a plug-in may look its GL
    // entry points up in init.
    before_plugins,
    // Only when something draws (a canvas, an effect, a pane). Loading the
    // driver is most of a short run's time, and a plug-in that draws nothing
    // never needs it; one that looks GL up in init then finds none.
    on_demand,
};

struct HostOptions {
    // Configuration (config.json), vault (vault.json) and log (logs/kelvane.log)
    // live here; empty keeps all of them in memory.
    std::string profile_dir;
    bool gl = true;  // have a headless GL context
    GlStart gl_start = GlStart::before_plugins;
    bool echo_faults = true;        // print each fault to standard error
    FILE* echo_log = nullptr;       // also print each log line there
    FILE* echo_problems = nullptr;  // print the host's own warnings and errors there (a failed config write...)
    // Print the plug-ins' warnings and errors there as they are logged (a person at a terminal).
    FILE* echo_plugin_problems = nullptr;
    bool paint_each_frame = true;  // draw every shown canvas after each frame
    // Log lines (and notifications) kept in memory; older ones are let go and
    // counted. The log file, with a profile, keeps every line.
    size_t log_capacity = LogBook::kDefaultCapacity;
    // Call the plug-in's own callbacks when it changes a widget itself (set_text...).
    bool programmatic_changes_fire_callbacks = false;
    TableAdjust adjust_table;  // applied to the table of every plug-in
    int window_width = 1280;
    int window_height = 800;
    std::array<int, 2> default_canvas_size{320, 240};  // for canvases created with a size <= 0
    std::array<float, 4> canvas_clear{0.0f, 0.0f, 0.0f, 1.0f};
};

struct PluginOptions {
    bool init = true;          // call init right after loading
    TableAdjust adjust_table;  // e.g. [](KelvaneHostTable& t) { t.vault_set = nullptr; }
    std::string name;          // name when the plug-in gives none (default: the file's stem)
};

}  // namespace kelvane::devhost
