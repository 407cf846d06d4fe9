/*
 * Drives a kelvane-devhost child process over a line protocol. run writes a command followed by
 * "echo" of a marker unique to that call, then collects output lines until the marker comes back,
 * so each answer is cut off exactly. ok, wait, tree, log and the parsers are all built on run. A
 * failed write or a read timeout marks the peer dead, and every later run returns nothing at once.
 * Every command and output line goes into the transcript for failure messages.
 */
#include "murmel/e2e/devhost_peer.h"

#include <filesystem>
#include <regex>
#include <sstream>

namespace murmel_e2e {

namespace {

// exec replaces the shell, so without a prefix the child's pid is the host's own. "$0" is the
// devhost path and "$@" carries the arguments that follow it.
std::vector<std::string> command_line(const PeerSetup& setup) {
    std::vector<std::string> argv = setup.prefix;
    // Errors and faults go to standard error: one pipe keeps them in order with the answers.
    argv.insert(argv.end(), {"sh", "-c", "exec \"$0\" \"$@\" 2>&1", KELVANE_DEVHOST, "--plugin", MURMEL_PLUGIN,
                             "--live", "--fps", std::to_string(setup.fps)});
    // Without a profile no --profile flag is passed.
    if (setup.profile) argv.insert(argv.end(), {"--profile", setup.root + "/profile"});
    return argv;
}

// Example: root /t/alice gives XDG_RUNTIME_DIR /t/run, which bob at /t/bob shares. Entries holding
// nullopt carry no value.
std::vector<kelvane::test_support::EnvChange> environment(const PeerSetup& setup) {
    // The running-state folder is the case's, shared by its hosts as a
    // user's is by the programs they run.
    return {{"APPDATA", setup.appdata.empty() ? setup.root + "/appdata" : setup.appdata},
            {"XDG_RUNTIME_DIR", setup.root.substr(0, setup.root.find_last_of('/')) + "/run"},
            {"COMPUTERNAME", setup.name},
            {"KELVANE_MURMEL_BROADCAST",
             setup.broadcast.empty() ? std::nullopt : std::optional<std::string>(setup.broadcast)},
            {"KELVANE_MURMEL_KEEPALIVE",
             setup.keepalive.empty() ? std::nullopt : std::optional<std::string>(setup.keepalive)},
            {"KELVANE_CHAT_SHARED_DB", std::nullopt},
            {"XDG_DATA_HOME", setup.root + "/xdg"}};
}

bool is_failure(const std::string& line) {
    // A failure is a line that starts with "error:" or contains "devhost fault:" anywhere.
    return line.rfind("error:", 0) == 0 || line.find("devhost fault:") != std::string::npos;
}

}  // namespace

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    // Each search resumes just past the previous match, so "aaaa" holds "aa" twice, not three
    // times.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

std::string quoted(const std::string& text) {
    // Example: a"b\c becomes "a\"b\\c".
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string chat_database(const std::string& murmel_dir) {
    std::error_code ec;
    // A missing folder sets ec and yields no entries, so the result is empty.
    for (const auto& entry : std::filesystem::directory_iterator(murmel_dir, ec)) {
        const std::string file = entry.path().filename().string();
        // Returns the first murmel_*.db in directory order, which is unspecified.
        if (file.rfind("murmel_", 0) == 0 && file.size() > 3 && file.substr(file.size() - 3) == ".db")
            return entry.path().string();
    }
    return {};
}

DevhostPeer::DevhostPeer(PeerSetup setup)
    : setup_(std::move(setup)), process_(command_line(setup_), environment(setup_)) {
    std::filesystem::create_directories(setup_.root + "/appdata");
}

DevhostPeer::~DevhostPeer() = default;

std::optional<std::vector<std::string>> DevhostPeer::run(const std::string& command, int timeout_ms) {
    if (dead_) return std::nullopt;
    // The counter makes each marker unique per call.
    const std::string marker = "@@done " + std::to_string(++marker_);
    transcript_.push_back("> " + command);
    if (!process_.write_line(command) || !process_.write_line("echo " + marker)) {
        dead_ = true;
        transcript_.push_back("(the host no longer reads its input)");
        return std::nullopt;
    }
    std::vector<std::string> lines;
    for (;;) {
        std::optional<std::string> line = process_.read_line(timeout_ms);
        if (!line) {
            dead_ = true;
            transcript_.push_back("(no answer within " + std::to_string(timeout_ms) + " ms, or the host ended)");
            return std::nullopt;
        }
        // The marker line is neither returned nor added to the transcript.
        if (*line == marker) return lines;
        transcript_.push_back(*line);
        lines.push_back(*line);
    }
}

bool DevhostPeer::ok(const std::string& command) {
    auto lines = run(command);
    if (!lines) return false;
    for (const std::string& line : *lines) {
        if (is_failure(line)) return false;
    }
    return true;
}

bool DevhostPeer::wait(const std::string& text, double seconds) {
    std::ostringstream command;
    command << "wait " << quoted(text) << " " << seconds;
    // The read limit is the wait plus 30 s, so the host's own wait can finish and report. Success
    // means the last line starts with "shown after".
    auto lines = run(command.str(), static_cast<int>(seconds * 1000) + 30000);
    return lines && !lines->empty() && lines->back().rfind("shown after", 0) == 0;
}

bool DevhostPeer::wait_log(const std::string& text, double seconds) {
    std::ostringstream command;
    command << "wait-log " << quoted(text) << " " << seconds;
    auto lines = run(command.str(), static_cast<int>(seconds * 1000) + 30000);
    return lines && !lines->empty() && lines->back().rfind("shown after", 0) == 0;
}

namespace {
std::string joined(const std::optional<std::vector<std::string>>& lines) {
    std::string out;
    if (!lines) return out;
    for (const std::string& line : *lines) out += line + "\n";
    return out;
}
}  // namespace

std::string DevhostPeer::tree() {
    return joined(run("tree"));
}

std::string DevhostPeer::notifications() {
    return joined(run("notifications"));
}

std::string DevhostPeer::log() {
    return joined(run("log"));
}

int DevhostPeer::conversation_row(const std::string& title) {
    const std::string text = tree();
    const std::regex row(R"re(row (\d+): "[^"]*" \| "([^"]*)")re");
    for (std::sregex_iterator it(text.begin(), text.end(), row), end; it != end; ++it) {
        // Example: `row 2: "x" | "bob"` gives 2 for the title "bob"; the title is the second
        // quoted field.
        if ((*it)[2] == title) return std::stoi((*it)[1]);
    }
    return -1;
}

bool DevhostPeer::select_conversation(const std::string& title) {
    const int row = conversation_row(title);
    // A missing row (-1) sends no command.
    return row >= 0 && ok("select list: " + std::to_string(row));
}

bool DevhostPeer::send(const std::string& text) {
    // Send is clicked only when replacing the composer text succeeded.
    return ok("replace text_area: " + quoted(text)) && ok("click button:Send");
}

std::string DevhostPeer::header() {
    const std::string text = tree();
    const std::regex room(R"re("(Room: [^"]*)")re");
    std::smatch m;
    return std::regex_search(text, m, room) ? m[1].str() : std::string();
}

int DevhostPeer::listen_port() {
    const std::string text = log();
    const std::regex port(R"(Listening on TCP port (\d+))");
    std::smatch m;
    // Returns 0 when no such line is found.
    return std::regex_search(text, m, port) ? std::stoi(m[1]) : 0;
}

int DevhostPeer::open_connections() {
    const auto lines = run("log");
    // Returns -1 when the host did not answer. Otherwise it counts dialled and accepted
    // connections less closed ones across the whole log.
    if (!lines) return -1;
    int open = 0;
    for (const std::string& line : *lines) {
        if (line.find("] connect_started") != std::string::npos) ++open;
        if (line.find("] inbound_accepted") != std::string::npos) ++open;
        if (line.find("] session_closed reason=") != std::string::npos) --open;
    }
    return open;
}

int DevhostPeer::quit(int timeout_ms) {
    if (!dead_) {
        transcript_.push_back("> quit");
        // "quit" is written only to a live host. Closing input then tells the host that no more
        // commands will come.
        process_.write_line("quit");
    }
    process_.close_input();
    dead_ = true;
    // Whatever it printed while shutting down belongs in the transcript.
    while (auto line = process_.read_line(timeout_ms)) transcript_.push_back(*line);
    return process_.wait(timeout_ms);
}

std::string DevhostPeer::transcript() const {
    // The header names the peer, so two transcripts printed together stay apart.
    std::string out = "---- " + setup_.name + " ----\n";
    for (const std::string& line : transcript_) out += line + "\n";
    return out;
}

}  // namespace murmel_e2e
