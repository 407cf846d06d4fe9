#include "platform/raw_terminal_input.h"

#include <termios.h>

#include <csignal>

namespace kelvane::platform {
namespace {

constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof(kRestoringSignals) / sizeof(kRestoringSignals[0]);

// Read by the signal handler: set before the handler is installed.
struct termios g_saved_mode;
volatile sig_atomic_t g_mode_fd = -1;
struct sigaction g_previous[kSignalCount];
bool g_installed[kSignalCount];

extern "C" void restore_and_reraise(int sig) {
    if (g_mode_fd >= 0) tcsetattr(g_mode_fd, TCSANOW, &g_saved_mode);
    // The handler was reset to the default on entry; the signal is delivered
    // again, with its usual effect, as soon as this handler returns.
    raise(sig);
}

void install_handlers() {
    for (int i = 0; i < kSignalCount; ++i) {
        g_installed[i] = false;
        struct sigaction previous {};
        if (sigaction(kRestoringSignals[i], nullptr, &previous) != 0) continue;
        // A signal the program was told to ignore stays ignored.
        if (previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = restore_and_reraise;
        sigemptyset(&action.sa_mask);
        for (const int other : kRestoringSignals) sigaddset(&action.sa_mask, other);
        action.sa_flags = static_cast<int>(SA_RESETHAND);
        g_installed[i] = sigaction(kRestoringSignals[i], &action, &g_previous[i]) == 0;
    }
}

void remove_handlers() {
    for (int i = 0; i < kSignalCount; ++i) {
        if (g_installed[i]) sigaction(kRestoringSignals[i], &g_previous[i], nullptr);
        g_installed[i] = false;
    }
}

}  // namespace

RawTerminalInput::RawTerminalInput(int fd) : fd_(fd) {
    struct termios saved {};
    if (tcgetattr(fd_, &saved) != 0) return;
    g_saved_mode = saved;
    g_mode_fd = fd_;
    install_handlers();
    struct termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &raw);
    active_ = true;
}

void RawTerminalInput::restore() {
    if (!active_) return;
    active_ = false;
    tcsetattr(fd_, TCSANOW, &g_saved_mode);
    remove_handlers();
    g_mode_fd = -1;
}

}  // namespace kelvane::platform
