/*
 * Wraps the host's function table for the playback core: it copies the plug-in's configuration
 * text and sends log lines, checking the host, its table and each entry for null before any call.
 * host_logf formats into a stack buffer, shortens the text when it filled the buffer, and passes
 * it to host_log.
 */
#include "rivulo/playback/host_access.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "plugin_support/utf8_cut.h"

namespace kelvane::plugin::rivulo {

namespace {

constexpr size_t kLineCapacity = 1024;

}  // namespace

std::optional<std::string> host_plugin_config(KelvaneHost* host, const char* plugin_name) {
    if (host == nullptr || host->table == nullptr || host->table->get_plugin_config == nullptr) return std::nullopt;
    const char* text = host->table->get_plugin_config(host, plugin_name);
    if (text == nullptr) return std::nullopt;
    return std::string(text);
}

void host_log(KelvaneHost* host, int32_t level, const char* text) {
    if (host == nullptr || host->table == nullptr) return;
    const KelvaneHostTable* t = host->table;
    auto op = level == 0 ? t->log_info : level == 1 ? t->log_warn : t->log_error;
    if (op != nullptr) op(host, kPluginName, text);
}

void host_logf(KelvaneHost* host, int32_t level, const char* format, ...) {
    // One byte more than the line holds, to see whether a cut splits a character.
    char line[kLineCapacity + 1];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (written < 0) return;
    if (static_cast<size_t>(written) >= kLineCapacity) {
        // A line that reached kLineCapacity bytes ends where utf8_cut_length places the cut within
        // them, so no character is split.
        line[utf8_cut_length(std::string_view(line, kLineCapacity), kLineCapacity - 1)] = '\0';
    }
    host_log(host, level, line);
}

}  // namespace kelvane::plugin::rivulo
