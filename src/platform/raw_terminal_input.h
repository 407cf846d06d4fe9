#pragma once

namespace kelvane::platform {

// While in force, the terminal on `fd` delivers input bytes at once, unechoed
// and untranslated, and key chords raise no signals, so a reply from the
// terminal can be read as it arrives. The saved mode comes back with restore(),
// when the object goes, and also when SIGINT, SIGTERM or SIGHUP ends the
// program first (the signal then does what it would have done). One at a time
// per program.
class RawTerminalInput {
public:
    explicit RawTerminalInput(int fd);
    ~RawTerminalInput() { restore(); }
    RawTerminalInput(const RawTerminalInput&) = delete;
    RawTerminalInput& operator=(const RawTerminalInput&) = delete;

    // False when the terminal's mode could not be read; nothing was changed then.
    bool active() const { return active_; }
    // Puts the saved mode back now; input that arrived meanwhile stays readable.
    void restore();

private:
    int fd_;
    bool active_ = false;
};

}  // namespace kelvane::platform
