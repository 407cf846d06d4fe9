#pragma once
// One running murmel per device and data folder. Two copies of one device
// identity would both be that device to its peers: whichever a peer reaches
// takes its messages, while the other shows the peer as found and never gets
// them, and both would write one history. The copy that starts first holds a
// lock beside the history for as long as it runs (the system lets it go when
// the copy ends, a crash included); a copy that finds it held does not start,
// and says which copy holds it where the person looks.

#include <cstdint>
#include <string>

#include "murmel/plugin/chat_shared.h"
#include "platform/process_lock.h"

namespace kelvane::plugin::murmel {

class RunningCopy {
public:
    explicit RunningCopy(const ChatShared& shared) : shared_(shared) {}
    RunningCopy(const RunningCopy&) = delete;
    RunningCopy& operator=(const RunningCopy&) = delete;

    // Claims the device `node_id` in the data folder of its history at
    // `history_path`. False when another running copy holds it (said in the
    // log and a notification); true when this copy holds it, and also when
    // no lock could be made (logged: the stores then say what they cannot
    // keep).
    bool claim(uint64_t node_id, const std::string& history_path);
    void release() { lock_.release(); }
    // What the panel's status line says of a refused start; empty otherwise.
    const std::string& note() const { return note_; }

private:
    const ChatShared& shared_;
    platform::ProcessLock lock_;
    std::string note_;
};

}  // namespace kelvane::plugin::murmel
