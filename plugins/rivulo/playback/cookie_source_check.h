#pragma once
// Whether the yt-dlp in use takes cookies from the browser rivulo's
// configuration names. Run with "--cookies-from-browser SOURCE" and no
// address, yt-dlp reads that browser's cookies and then stops for want of an
// address; what it writes says, at start and before any link, whether it
// knows the browser (listing those it knows when it does not), knows the
// keyring, and found the browser's cookies on this machine. rivulo's own list
// of browsers cannot say that: yt-dlp versions differ in the browsers they
// know, and a known browser may have no cookies here.
//
// The run reads the cookies once more than the resolves do anyway, on a
// thread of its own, so the start is not held up by it.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "rivulo/playback/process_runner.h"

namespace kelvane::plugin::rivulo {

struct CookieSourceFinding {
    // Why yt-dlp cannot take the cookies, and what to do; empty when it read
    // them or when its output names no cause this code knows.
    std::string problem;
    std::string log_line;  // what the log keeps of the run, cause or not
};

// yt-dlp's arguments for the check: no address, the cookie source last.
std::vector<std::string> cookie_check_args(const std::string& ytdlp_path, const std::string& source);

// What the run's outcome says of `source`.
CookieSourceFinding cookie_source_finding(const ProcessResult& run, std::string_view source);

// A reader's limit on top of yt-dlp's start: a browser profile with years of
// cookies takes a while.
inline constexpr int32_t kCookieCheckTimeoutMs = 30000;

class CookieSourceCheck {
public:
    // Starts the run at once.
    CookieSourceCheck(std::string ytdlp_path, std::string source, int32_t timeout_ms = kCookieCheckTimeoutMs);
    // Ends a run still going (within a quarter second) and waits for it.
    ~CookieSourceCheck();
    CookieSourceCheck(const CookieSourceCheck&) = delete;
    CookieSourceCheck& operator=(const CookieSourceCheck&) = delete;

    // Host thread: the finding once the run has ended, and only that once.
    std::optional<CookieSourceFinding> take();

private:
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
    bool taken_ = false;
    CookieSourceFinding finding_;  // written by the thread before it sets done_
    std::thread thread_;
};

}  // namespace kelvane::plugin::rivulo
