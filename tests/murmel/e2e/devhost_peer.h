#pragma once
// One murmel user as a person meets it: a kelvane-devhost child process with
// murmel loaded, its own profile (configuration, vault) and application-data
// folder (chat and trust databases, attachments, downloads), driven line by
// line over standard input while its frames keep running.

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace murmel_e2e {

struct PeerSetup {
    std::string name;     // the computer name murmel takes as the user name
    std::string root;     // holds profile/ and appdata/
    std::string appdata;  // the data folder; empty: root/appdata
    bool profile = true;  // false: started without one, its vault and configuration kept in memory
    // Put before the program (for example "ip netns exec NS").
    std::vector<std::string> prefix;
    std::string broadcast = "127.255.255.255";  // empty: the real broadcast address
    // Seconds of silence after which murmel gives a session up (through its
    // KELVANE_MURMEL_KEEPALIVE); empty: murmel's own.
    std::string keepalive;
    int fps = 120;
};

class DevhostPeer {
public:
    explicit DevhostPeer(PeerSetup setup);
    ~DevhostPeer();
    DevhostPeer(const DevhostPeer&) = delete;
    DevhostPeer& operator=(const DevhostPeer&) = delete;

    // Runs one command and returns what it printed; none when the host ended
    // or did not answer in time (the transcript tells what happened).
    std::optional<std::vector<std::string>> run(const std::string& command, int timeout_ms = 30000);
    // True when the command printed no "error:" line and no plug-in fault.
    bool ok(const std::string& command);
    // Frames run until `text` is in a shown panel or dialog tree / the log;
    // the generous limit only matters on a loaded machine, where frames are slow.
    bool wait(const std::string& text, double seconds = 60.0);
    bool wait_log(const std::string& text, double seconds = 60.0);
    std::string tree();
    std::string log();
    std::string notifications();
    // The index of the conversation row naming `title`, or -1.
    int conversation_row(const std::string& title);
    bool select_conversation(const std::string& title);
    // Types into the composer and presses Send.
    bool send(const std::string& text);
    // The "Room: ... • <identity>" header of the open panel.
    std::string header();
    // The TCP port murmel said it listens on, 0 when not found.
    int listen_port();
    // Connections murmel holds by its log: those it dialled or accepted less
    // those it closed; -1 when the host did not answer.
    int open_connections();

    // "quit", then the exit status (-1 when it did not end in time).
    int quit(int timeout_ms = 30000);
    void kill() { process_.kill(); }
    // The host stops dead, as a machine that stalls (SIGSTOP): it reads,
    // draws and answers nothing until it is killed or thawed. No command may be sent
    // to it meanwhile.
    bool freeze() { return process_.send_signal(SIGSTOP); }
    // A frozen host goes on where it stopped (SIGCONT), as a machine woken up.
    bool thaw() { return process_.send_signal(SIGCONT); }

    const std::string& name() const { return setup_.name; }
    // The host's process id, as murmel names it to another copy.
    int pid() const { return static_cast<int>(process_.pid()); }
    std::string appdata() const { return setup_.appdata.empty() ? setup_.root + "/appdata" : setup_.appdata; }
    std::string downloads() const { return appdata() + "/kelvane/downloads"; }
    std::string murmel_dir() const { return appdata() + "/kelvane/plugins/murmel"; }
    // Everything sent and received so far, for failure messages.
    std::string transcript() const;

private:
    PeerSetup setup_;
    kelvane::test_support::ChildProcess process_;
    int marker_ = 0;
    bool dead_ = false;
    std::vector<std::string> transcript_;
};

// How often `what` occurs in a tree or a log, without overlaps.
int count_of(const std::string& text, const std::string& what);

// A command-line word: quoted, with quotes and backslashes escaped.
std::string quoted(const std::string& text);

// The chat database (murmel_<node>.db) in a peer's folder; empty when none.
std::string chat_database(const std::string& murmel_dir);

}  // namespace murmel_e2e
