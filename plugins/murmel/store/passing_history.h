#pragma once
// The chat history of a run whose device identity goes at quit (the host
// keeps its vault in memory): the next start is another device that never
// shows it, so nothing of it may outlive the run. Each such run keeps its
// database and attachments in a folder of their own under a lock it holds
// while it runs, and removes them at quit; what a run left that ended without
// quitting (a crash, a kill) is removed by the next such run that starts,
// while the files of runs still running stay.

#include <string>

#include "platform/process_lock.h"

namespace kelvane::plugin::murmel {

class PassingHistory {
public:
    PassingHistory() = default;
    PassingHistory(const PassingHistory&) = delete;
    PassingHistory& operator=(const PassingHistory&) = delete;

    // Clears what ended runs left in `folder` (made private when missing) and
    // claims `stem` (a database's name without ".db") for this run. The path
    // of this run's database; empty, with why in `error`, when the folder or
    // the lock could not be made.
    std::string claim(const std::string& folder, const std::string& stem, std::string* error);
    // Removes this run's database, its journal files and attachments, then
    // its lock. Call after the database is closed.
    void remove();
    bool claimed() const { return lock_.held(); }

private:
    std::string folder_;
    std::string stem_;
    platform::ProcessLock lock_;
};

}  // namespace kelvane::plugin::murmel
