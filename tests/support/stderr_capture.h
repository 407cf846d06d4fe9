#pragma once
#include <string>

namespace kelvane::test_support {

// Collects what the process writes to standard error (file descriptor 2)
// between construction and text(); restores the old stream when it goes.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Everything written so far (standard error stays captured).
    std::string text();

private:
    int saved_fd_ = -1;
    int file_fd_ = -1;
};

}  // namespace kelvane::test_support
