#pragma once
// LogMonitor: the one object of the log viewer. It holds the shown file's
// lines with their levels, the search and its current match, the follow
// mode, and the panel (panel/) that shows them. Everything runs on the host
// thread, inside the host's calls.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvane/plugin_api.h"
#include "plugin_support/host_api.h"
#include "plugin_support/logger.h"
#include "plugin_support/notifier.h"
#include "tallyo/log/log_file_source.h"
#include "tallyo/log/log_level.h"
#include "tallyo/log/log_lines.h"
#include "tallyo/panel/log_panel.h"
#include "tallyo/panel/log_view.h"

namespace kelvane::plugin::tallyo {

// The plug-in's name: source of its log lines and its configuration section.
inline constexpr const char* kPluginName = "tallyo";

// How a file's bytes are read; tests put a reader in that runs out of memory.
using FileReader = std::function<FileBytes(const HostApi& host, const char* path, int64_t max_bytes)>;

class LogMonitor {
public:
    explicit LogMonitor(KelvaneHost* host, FileReader reader = &read_file_bytes);
    LogMonitor(const LogMonitor&) = delete;
    LogMonitor& operator=(const LogMonitor&) = delete;

    // ---- loading, levels and search ----
    // Reads the whole file and shows it. A file that cannot be read (or is too
    // large, or finds no memory) leaves the lines on show as they were, is
    // logged once until a file reads again, and takes the status line, with
    // its reason, until then.
    void load_file(const char* file);
    // The file the configuration names (else the terminal's log), loaded.
    // What came of it, for a caller who asked to be told.
    [[nodiscard]] Notice open_named_file();
    static LogLevel classify_level(std::string_view text) { return tallyo::classify_level(text); }
    // Recomputes the matches of `query`; the current match is the first.
    void run_search();
    void on_next_match();
    void on_prev_match();
    // The periodic re-read of `path`: skipped when the host reports the size
    // and modification time the shown lines were read with. True when the
    // file was read.
    bool poll_file();

    // ---- panel ----
    // Opens the tab unless it is open; has_panel() tells whether it is.
    void create_panel();
    bool has_panel() const { return panel_ != nullptr; }
    void render();
    void update_status();
    void update(double frame_seconds);
    void toggle_follow();
    // The search command: the open panel's search box takes the keys; without
    // a panel a notification says where to search.
    void focus_search();
    void on_search_changed(const char* text);
    void on_search_changed_to(std::string_view text);
    void on_follow_toggled(int32_t checked);
    // The panel, when open, shows `query`, `follow` and the status they make.
    void show_search_and_follow();
    // Destroys the panel when one exists; its widgets call into this object,
    // so it must go before the object does.
    void destroy_panel();

    // ---- configuration and saved state ----
    // The configuration's "file", else the terminal's log; empty when neither
    // names one. A "file" of another type is logged once per configuration text.
    std::string default_log_path();
    std::string save_state() const;
    // save_state's text, kept here for the host until the next call.
    const char* hand_out_state();
    void load_state(const char* json);

    // The status line as update_status sets it.
    std::string status_text() const;
    LogView view() const;

    HostApi host;
    // Notifications titled "Tallyo", up for 3 at every level.
    Notifier notices;
    std::vector<LogLine> lines;
    std::string path;
    bool follow = false;
    std::string query;
    std::vector<int32_t> matches;
    int32_t current_match = -1;
    double poll_elapsed = 0.0;
    bool dirty = false;

private:
    void load_file_as(const std::string& file, std::optional<FileSignature> signature);
    // The file's text cut into lines; nothing (reported) when it cannot be read.
    std::optional<std::pair<ShownText, std::vector<LogLine>>> read_lines(const std::string& file);
    void report_read_failure(const std::string& message);
    // The failure of reading `file` into the status line, until a file reads.
    void show_read_failure(const std::string& file, const std::string& message);
    // A step to the previous or next match with none to step to.
    void tell_no_matches() const;
    LogSearchView search_view() const;

    // Lines are cut to the 1024 bytes the host's log has always been given.
    Logger log_;
    FileReader read_;
    std::unique_ptr<LogPanel> panel_;

    // What the shown lines were read with; nothing when unknown.
    std::optional<FileSignature> shown_signature_;
    // The bytes `lines` point into.
    ShownText text_;
    // The last read failure reported; cleared once a file reads, so the same
    // failure is not logged again every second into the log on show.
    std::string reported_failure_;
    // Why the last read failed, in the status line until a file reads.
    std::string read_failure_;
    // No file was named: no "file" in the configuration and no data folder.
    bool no_file_named_ = false;
    // The configuration text whose mistakes were last reported: each is said
    // once, however often the open command reads it again.
    std::optional<std::string> reported_config_;
    std::string handed_out_state_;
};

}  // namespace kelvane::plugin::tallyo
