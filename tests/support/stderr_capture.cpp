#include "tests/support/stderr_capture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

namespace kelvane::test_support {

StderrCapture::StderrCapture() {
    std::fflush(stderr);
    // A file in memory only: nothing is left in any folder, whatever ends the test.
    file_fd_ = memfd_create("kelvane-stderr", MFD_CLOEXEC);
    if (file_fd_ < 0) return;
    saved_fd_ = dup(STDERR_FILENO);
    dup2(file_fd_, STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
    std::fflush(stderr);
    if (saved_fd_ >= 0) {
        dup2(saved_fd_, STDERR_FILENO);
        close(saved_fd_);
    }
    if (file_fd_ >= 0) close(file_fd_);
}

std::string StderrCapture::text() {
    std::fflush(stderr);
    std::string out;
    if (file_fd_ < 0) return out;
    char buf[4096];
    off_t at = 0;
    for (;;) {
        ssize_t n = pread(file_fd_, buf, sizeof buf, at);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
        at += n;
    }
    return out;
}

}  // namespace kelvane::test_support
