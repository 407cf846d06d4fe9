#include "zephalo/panel/notice.h"

namespace kelvane::plugin::zephalo {
namespace {

// Seconds on screen: a step's answer is glanced at; a problem waits to be read.
constexpr int32_t kInfoSeconds = 2;
constexpr int32_t kProblemSeconds = 5;

}  // namespace

Notifier plugin_notifier(HostApi host) {
    return Notifier(host, "Zephalo", NoticeDurations{kInfoSeconds, kProblemSeconds, kProblemSeconds});
}

}  // namespace kelvane::plugin::zephalo
