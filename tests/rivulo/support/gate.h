#pragma once
// Named gates that scripted providers wait at until a test opens them, or
// until their job's cancel flag is set. Every wait gives up after the
// generous test deadline so that a broken test fails instead of hanging.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

namespace rivulo_testkit {

enum class GateOutcome { opened, cancelled, gave_up };

class Gates {
public:
    void open(const std::string& name);
    void open_all();
    GateOutcome wait(const std::string& name, const std::atomic<bool>* cancel);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> opened_;
    bool all_open_ = false;
};

}  // namespace rivulo_testkit
