#pragma once
// A file that one running process holds as its own, for something only one
// process may do at a time. The operating system lets the lock go when the
// process ends, however it ends: a copy that crashed or was killed never
// keeps the next one out. The holder writes a line into the file that names
// it, so that a process refused can say which one holds it.
//
// POSIX holds an flock on the open file; the shipped Windows build holds the
// same kind of lock with LockFileEx on a handle kept open (on a byte range
// past the line, which others can then still read), released by the system
// with the handle.
#include <string>

namespace kelvane::platform {

enum class LockOutcome {
    held,             // this process holds it now
    held_by_another,  // another running process holds it
    failed,           // the file could not be made or locked
};

struct LockAttempt {
    LockOutcome outcome = LockOutcome::failed;
    // held_by_another: the line its holder wrote (empty when it has written
    // none yet); failed: why, in words.
    std::string detail;
};

class ProcessLock {
public:
    ProcessLock() = default;
    ~ProcessLock() { release(); }
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;

    // Takes the lock of the file at `path`, made (readable only by the user)
    // when missing, and writes `holder` into it. The folder must exist. A
    // file its last holder left behind (it ended without releasing) is taken
    // over.
    LockAttempt acquire(const std::string& path, const std::string& holder);
    // Removes the file and lets the lock go; nothing when none is held.
    void release();
    bool held() const { return fd_ >= 0; }

private:
    std::string path_;
    int fd_ = -1;
};

// Whether a running process holds the lock of the file at `path` now, without
// taking it: someone who cleans up after ended holders leaves a running
// one's files alone. False when the file is missing or cannot be opened.
bool lock_held_by_a_process(const std::string& path);

// This process as a holder names itself to a person: its program's file name
// and its process id ("kelvane-devhost, process 4242").
std::string this_process_label();

}  // namespace kelvane::platform
