/*
 * Prints the plug-ins' non-info log lines logged after a sequence mark, skipping the host's own,
 * then flushes.
 */
#include "devhost/cli/plugin_complaints.h"

#include "devhost/base/text_quote.h"

namespace kelvane::devhost {

void write_plugin_complaints(const LogBook& log, uint64_t logged_before, const std::string& prefix, std::ostream& out) {
    for (const LogLine& l : log.lines_after(logged_before)) {
        if (l.plugin == kHostPlugin || l.level == LogLevel::info) continue;
        out << prefix << "logged: " << level_marker(l.level) << " [" << escape_controls(l.source) << "] "
            << escape_controls(l.message) << "\n";
    }
    // Flushing puts the lines out before the caller's next write.
    out.flush();
}

}  // namespace kelvane::devhost
