#pragma once
// One running murmel per device. Two copies of one device identity would both
// be that device to its peers: whichever a peer reaches takes its messages,
// while the other shows the peer as found and never gets them; on one data
// folder both would also write one history. The copy that starts first holds
// two locks for as long as it runs (the system lets them go when the copy
// ends, a crash included): one beside the history, and one named by the
// device in the user's running-state folder, which a copy given another data
// folder sees as well. A copy that finds either held does not start, and says
// which copy holds it where the person looks.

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

    // Claims the device `node_id`, with the data folder of its history at
    // `history_path`. False when another running copy holds it (said in the
    // log and a notification); true when this copy holds it, and also when
    // no lock could be made (logged: the stores then say what they cannot
    // keep).
    bool claim(uint64_t node_id, const std::string& history_path);
    void release() {
        folder_lock_.release();
        device_lock_.release();
    }
    // What the panel's status line says of a refused start; empty otherwise.
    const std::string& note() const { return note_; }

private:
    // Each gives false when the start is refused.
    bool claim_folder(uint64_t node_id, const std::string& folder, const std::string& holder);
    bool claim_device(uint64_t node_id, const std::string& holder);
    // Says that `holder` runs as this device, on the panel's status line, in
    // the log and in a notification; `where` names what the two copies share.
    void refuse(const std::string& holder, const std::string& where, const std::string& lock_path);

    const ChatShared& shared_;
    platform::ProcessLock folder_lock_;
    platform::ProcessLock device_lock_;
    std::string note_;
};

}  // namespace kelvane::plugin::murmel
