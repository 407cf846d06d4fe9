/*
 * Keeps one process-wide optional logger. Setting it and writing through it both take the same
 * function-local mutex, so a replacement waits until any write in progress has finished.
 */
#include "rivulo/player/player_log.h"

#include <mutex>
#include <utility>

namespace kelvane::plugin::rivulo {
namespace {

std::mutex& log_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<Logger>& player_log() {
    static std::optional<Logger> log;
    return log;
}

}  // namespace

void set_player_log(std::optional<Logger> log) {
    const std::lock_guard<std::mutex> lock(log_mutex());
    player_log() = std::move(log);
}

bool write_player_log(LogLevel level, std::string_view line) {
    const std::lock_guard<std::mutex> lock(log_mutex());
    // With no logger set, the line is dropped and the caller learns it through false.
    if (!player_log()) return false;
    player_log()->write(level, line);
    return true;
}

}  // namespace kelvane::plugin::rivulo
