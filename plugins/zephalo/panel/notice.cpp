#include "zephalo/panel/notice.h"

namespace kelvane::plugin::zephalo {
namespace {

// Seconds on screen: a step's answer is glanced at; a problem waits to be read.
constexpr int32_t kInfoSeconds = 2;
constexpr int32_t kProblemSeconds = 5;

}  // namespace

void notify(HostApi host, const std::string& text, NoticeLevel level) {
    const char* name = level == NoticeLevel::info ? "info" : level == NoticeLevel::warn ? "warn" : "error";
    const int32_t seconds = level == NoticeLevel::info ? kInfoSeconds : kProblemSeconds;
    host.show_notification("Zephalo", text.c_str(), name, seconds, 0);
}

}  // namespace kelvane::plugin::zephalo
