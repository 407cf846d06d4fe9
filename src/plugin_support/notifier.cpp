/*
 * Maps notice levels to the host's names, to durations and to log levels. Notices go to the host's
 * notification entry under the Notifier's title; tell_and_log writes the notice to a Logger before
 * showing it.
 */
#include "plugin_support/notifier.h"

#include <utility>

namespace kelvane {
namespace {

// Each notice level goes to the log level of the same name, and any value outside the three goes
// to error.
LogLevel log_level_of(NoticeLevel level) {
    switch (level) {
        case NoticeLevel::info:
            return LogLevel::info;
        case NoticeLevel::warn:
            return LogLevel::warn;
        case NoticeLevel::error:
            break;
    }
    return LogLevel::error;
}

}  // namespace

const char* notice_level_name(NoticeLevel level) {
    switch (level) {
        case NoticeLevel::info:
            return "info";
        case NoticeLevel::warn:
            return "warn";
        case NoticeLevel::error:
            break;
    }
    return "error";
}

int32_t NoticeDurations::of(NoticeLevel level) const {
    switch (level) {
        case NoticeLevel::info:
            return info;
        case NoticeLevel::warn:
            return warn;
        case NoticeLevel::error:
            break;
    }
    return error;
}

Notifier::Notifier(HostApi host, std::string title, NoticeDurations durations)
    : host_(host), title_(std::move(title)), durations_(durations) {}

void Notifier::tell(std::string_view text, NoticeLevel level) const {
    tell(text, level, durations_.of(level));
}

void Notifier::tell(std::string_view text, NoticeLevel level, int32_t duration) const {
    // Tested first: a host without notifications costs no copy of the text.
    if (!host_.offers(&KelvaneHostTable::show_notification)) return;
    // The view need not end in NUL, so it is copied to give the host a terminated string.
    const std::string message(text);
    host_.show_notification(title_.c_str(), message.c_str(), notice_level_name(level), duration, 0);
}

void Notifier::tell_and_log(const Logger& log, const Notice& notice) const {
    log.write(log_level_of(notice.level), notice.text);
    // log.line rebuilds the prefixed text cut to the log's buffer, so the notice shows exactly the
    // line that was logged.
    tell(log.line(notice.text), notice.level);
}

}  // namespace kelvane
