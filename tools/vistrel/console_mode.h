#pragma once
#include <termios.h>

namespace kelvane::vistrel {

// While alive, the terminal on `fd` delivers input bytes at once, unechoed and
// untranslated, and key chords raise no signals, so a reply from the terminal
// can be read as it arrives. The saved mode comes back when the object goes,
// and also when SIGINT, SIGTERM or SIGHUP ends the program first (the signal
// then does what it would have done). One at a time per program.
class RawInputMode {
public:
    explicit RawInputMode(int fd);
    ~RawInputMode();
    RawInputMode(const RawInputMode&) = delete;
    RawInputMode& operator=(const RawInputMode&) = delete;

    // False when the terminal's mode could not be read; nothing was changed then.
    bool active() const { return active_; }

private:
    int fd_;
    bool active_ = false;
};

}  // namespace kelvane::vistrel
