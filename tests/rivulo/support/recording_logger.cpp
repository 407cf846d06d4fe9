/*
 * Collects log lines behind one mutex: the callback from logger() appends, while lines() copies
 * the vector and count_starting_with() counts, so worker threads may log while a test reads.
 */
#include "tests/rivulo/support/recording_logger.h"

namespace rivulo_testkit {

kelvane::plugin::rivulo::ServiceLogger RecordingLogger::logger() {
    return [this](int level, const char* message) {
        std::lock_guard lock(mutex_);
        // A null message is kept as empty text.
        lines_.push_back(LogLine{level, message != nullptr ? message : "", std::this_thread::get_id()});
    };
}

std::vector<LogLine> RecordingLogger::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

size_t RecordingLogger::count_starting_with(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& line : lines_) {
        if (line.text.starts_with(prefix)) ++n;
    }
    return n;
}

}  // namespace rivulo_testkit
