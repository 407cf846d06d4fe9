#pragma once
// A service logger that keeps every line with the thread it came from.

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rivulo/model/service_logger.h"

namespace rivulo_testkit {

struct LogLine {
    int level;
    std::string text;
    std::thread::id thread;
};

class RecordingLogger {
public:
    // A logger that writes into this recorder; the recorder must outlive it.
    kelvane::plugin::rivulo::ServiceLogger logger();
    std::vector<LogLine> lines() const;
    size_t count_starting_with(const std::string& prefix) const;

private:
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};

}  // namespace rivulo_testkit
