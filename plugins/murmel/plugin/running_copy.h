#pragma once
// One running murmel per device. Two copies of one device identity would both
// be that device to its peers: whichever a peer reaches takes its messages,
// while the other shows the peer as found and never gets them; on one data
// folder both would also write one history. The copy that starts first holds
// two locks for as long as it runs (the system lets them go when the copy
// ends, a crash included): one beside the history, and one named by the
// device in the user's running-state folder, which a copy given another data
// folder sees as well. A copy that finds either held does not start, and says
// which copy holds it where the person looks. A running-state folder that
// cannot be used still lets the copy start (the lock beside the history still
// keeps out a copy on the same data folder), but says where the person looks
// that a copy with another data folder could not be looked for, why, and how
// to mend it.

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
    // What the panel's status line says of a refused start, or of the check
    // that could not be made; empty otherwise.
    const std::string& note() const { return note_; }
    // The person asked a copy that did not start to change the user name:
    // the copy that runs keeps the configuration, so nothing changes here,
    // and a notification says why and where to change it.
    void say_name_is_changed_in_the_running_copy() const;

private:
    // Each gives false when the start is refused.
    bool claim_folder(uint64_t node_id, const std::string& folder, const std::string& holder);
    bool claim_device(uint64_t node_id, const std::string& holder);
    // Says that `holder` runs as this device, on the panel's status line, in
    // the log and in a notification; `where` names what the two copies share.
    void refuse(const std::string& holder, const std::string& where, const std::string& lock_path);
    // Says that no copy with another data folder could be looked for, on
    // the panel's status line (`short_cause`), in the log and in a
    // notification (`cause` and `fix`).
    void say_unchecked(const std::string& short_cause, const std::string& cause, const std::string& fix);
    // The lock folder `folder` could not be made (`why`): said with what is in its way.
    void say_lock_folder_unusable(const std::string& folder, const std::string& why);

    const ChatShared& shared_;
    platform::ProcessLock folder_lock_;
    platform::ProcessLock device_lock_;
    std::string note_;
    // "murmel already runs with ... (HOLDER)" of a refused start.
    std::string refusal_;
};

}  // namespace kelvane::plugin::murmel
