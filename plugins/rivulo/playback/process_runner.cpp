#include "rivulo/playback/process_runner.h"

#include <chrono>
#include <condition_variable>
#include <system_error>
#include <thread>

#include "platform/clock.h"

namespace kelvane::plugin::rivulo {

namespace {

using platform::ChildProcess;
using platform::ChildState;
using platform::ChildStatus;

constexpr int64_t kWaitSliceMs = 250;
constexpr int64_t kKillWaitMs = 2000;
constexpr size_t kReadChunk = 4096;
// How often an idle reader looks whether it has been told to give up.
constexpr int32_t kReaderPollMs = 100;
// Something the child started may keep the output pipes open after the child
// has ended; it is in the child's process group, which is killed after this
// grace, and the readers are given up after the second one.
constexpr auto kOutputGrace = std::chrono::milliseconds(2000);
constexpr auto kOutputGraceAfterKill = std::chrono::milliseconds(1000);

// The two reader threads and what they collected.
class OutputReaders {
public:
    ~OutputReaders() { stop(); }

    // False when a thread could not be started; one may be running then.
    bool start(platform::PipeHandle out, platform::PipeHandle err) {
        try {
            out_thread_ = std::thread([this, out] { read_all(out, out_text_); });
            err_thread_ = std::thread([this, err] { read_all(err, err_text_); });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    // True when both streams reached their end within `grace`.
    bool wait_for_end(std::chrono::milliseconds grace) {
        std::unique_lock lock(mutex_);
        return ended_.wait_for(lock, grace, [this] { return finished_ == 2; });
    }

    // Tells the readers to give up and joins them.
    void stop() {
        give_up_.store(true);
        join();
    }

    void join() {
        if (out_thread_.joinable()) out_thread_.join();
        if (err_thread_.joinable()) err_thread_.join();
    }

    std::string out_text_;
    std::string err_text_;

private:
    void read_all(platform::PipeHandle pipe, std::string& text) {
        char buffer[kReadChunk];
        for (;;) {
            size_t got = 0;
            const platform::PipeRead r = platform::read_pipe(pipe, buffer, sizeof buffer, kReaderPollMs, &got);
            if (r == platform::PipeRead::data) {
                text.append(buffer, got);
            } else if (r == platform::PipeRead::timeout) {
                if (give_up_.load()) break;
            } else {
                break;
            }
        }
        std::lock_guard lock(mutex_);
        ++finished_;
        ended_.notify_all();
    }

    std::thread out_thread_;
    std::thread err_thread_;
    std::atomic<bool> give_up_{false};
    std::mutex mutex_;
    std::condition_variable ended_;
    int finished_ = 0;
};

void close_pipes(ChildProcess& child) {
    platform::close_pipe(child.stdout_pipe);
    platform::close_pipe(child.stderr_pipe);
}

enum class WaitEnd : uint8_t { by_itself, cancelled, timed_out };

// Waits in slices for the child to end, killing it when the cancel flag is
// set or the time limit passes; the child is not reaped.
WaitEnd wait_for_child(ChildProcess& child, int32_t timeout_ms, const std::atomic<bool>* cancel) {
    const int64_t start_ms = platform::monotonic_ms();
    ChildStatus status = platform::wait_child_end(child, kWaitSliceMs);
    while (status.state == ChildState::running) {
        if (cancel != nullptr && cancel->load()) {
            platform::kill_child_tree(child);
            (void)platform::wait_child_end(child, kKillWaitMs);  // the reap below reads how it ended
            return WaitEnd::cancelled;
        }
        if (timeout_ms > 0 && platform::monotonic_ms() - start_ms >= timeout_ms) {
            platform::kill_child_tree(child);
            (void)platform::wait_child_end(child, kKillWaitMs);  // as above
            return WaitEnd::timed_out;
        }
        status = platform::wait_child_end(child, kWaitSliceMs);
    }
    return WaitEnd::by_itself;
}

// Takes what the readers collected once both streams ended, or once what
// still holds the pipes open has had its grace; closes the pipes.
void collect_output(ChildProcess& child, OutputReaders& readers, ProcessResult& result) {
    // The child is not reaped yet, so its group id cannot belong to anyone
    // else while we kill it.
    if (!readers.wait_for_end(kOutputGrace)) {
        platform::kill_child_tree(child);
        if (!readers.wait_for_end(kOutputGraceAfterKill)) readers.stop();
    }
    readers.join();
    close_pipes(child);
    result.stdout_text = std::move(readers.out_text_);
    result.stderr_text = std::move(readers.err_text_);
}

void describe_end(ProcessResult& result, WaitEnd wait_end, const ChildStatus& ended, int32_t timeout_ms) {
    if (wait_end == WaitEnd::cancelled) {
        result.error_text = "Process cancelled";
    } else if (wait_end == WaitEnd::timed_out) {
        result.error_text = "Process timed out after " + std::to_string(timeout_ms) + " ms";
    } else if (ended.state == ChildState::exited) {
        result.exit_code = ended.code;
        result.ok = ended.code == 0;
        if (!result.ok) result.error_text = "Process exited with code " + std::to_string(ended.code);
    } else if (ended.state == ChildState::signaled) {
        result.term_signal = ended.code;
        result.error_text = "Process killed by signal " + std::to_string(ended.code);
    } else {
        result.error_text = "Process ended, exit status unavailable";
    }
}

}  // namespace

bool ProcessSlot::terminate() {
    std::lock_guard lock(mutex_);
    if (child_.id == 0) return false;
    platform::kill_child_tree(child_);
    return true;
}

bool ProcessSlot::occupied() const {
    std::lock_guard lock(mutex_);
    return child_.id != 0;
}

void ProcessSlot::attach(const ChildProcess& child) {
    std::lock_guard lock(mutex_);
    child_ = ChildProcess{};
    child_.id = child.id;
}

void ProcessSlot::detach() {
    std::lock_guard lock(mutex_);
    child_ = ChildProcess{};
}

void terminate_process(ProcessSlot* slot) {
    if (slot != nullptr) slot->terminate();
}

ProcessResult run_process(const std::vector<std::string>& argv, int32_t timeout_ms,
                          const std::string& working_directory, ProcessSlot* slot, const std::atomic<bool>* cancel) {
    ProcessResult result;
    if (argv.empty()) {
        result.error_text = "Empty argv";
        return result;
    }
    ChildProcess child;
    platform::SpawnOptions options;
    options.working_directory = working_directory;
    if (!platform::spawn_child(argv, options, &child, &result.error_text)) return result;
    if (slot != nullptr) slot->attach(child);

    OutputReaders readers;
    if (!readers.start(child.stdout_pipe, child.stderr_pipe)) {
        // Without readers the child could block on a full pipe forever.
        platform::kill_child_tree(child);
        readers.stop();
        if (slot != nullptr) slot->detach();
        platform::reap_child(child);
        close_pipes(child);
        result.error_text = "Could not start a reader thread";
        return result;
    }

    const WaitEnd wait_end = wait_for_child(child, timeout_ms, cancel);
    result.timed_out = wait_end == WaitEnd::timed_out;
    collect_output(child, readers, result);

    // Out of the slot first: once reaped, the id may be given to another process.
    if (slot != nullptr) slot->detach();
    const ChildStatus ended = platform::reap_child(child);
    describe_end(result, wait_end, ended, timeout_ms);
    return result;
}

}  // namespace kelvane::plugin::rivulo
