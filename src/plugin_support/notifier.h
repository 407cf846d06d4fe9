#pragma once
// What a plug-in tells the person: a host notification under the plug-in's
// title. Every plug-in tells through a Notifier, so the title, the level's
// name and a host without notifications are handled in one place:
//
//   const Notifier notices(host, "Tallyo", NoticeDurations::all(3));
//   notices.tell("Follow off", NoticeLevel::info);
//
// Durations are in the host's unit and go to the host as given: each plug-in
// names the values it has always passed, and nothing here converts them.
// A function that acts and may have something to say returns a Notice for
// its caller to tell, instead of taking a flag that says whether to tell.
#include <cstdint>
#include <string>
#include <string_view>

#include "plugin_support/host_api.h"
#include "plugin_support/logger.h"

namespace kelvane {

enum class NoticeLevel : uint8_t { info, warn, error };

// "info", "warn" or "error": the host's names for the levels.
const char* notice_level_name(NoticeLevel level);

struct Notice {
    std::string text;
    NoticeLevel level = NoticeLevel::info;
};

// How long a notice of each level stays up, in the host's unit.
struct NoticeDurations {
    int32_t info = 0;
    int32_t warn = 0;
    int32_t error = 0;

    static constexpr NoticeDurations all(int32_t duration) { return {duration, duration, duration}; }
    int32_t of(NoticeLevel level) const;
};

class Notifier {
public:
    Notifier() = default;  // tells nothing
    Notifier(HostApi host, std::string title, NoticeDurations durations);

    // Shown for its level's duration; nothing on a host without notifications.
    void tell(std::string_view text, NoticeLevel level) const;
    void tell(const Notice& notice) const { tell(notice.text, notice.level); }
    // Shown for `duration`, for a notice whose duration is its own rather than its level's.
    void tell(std::string_view text, NoticeLevel level, int32_t duration) const;
    // The same text goes to `log` at the same level too: the notice shows the
    // line as it is logged (cut to the log's buffer), so both say one thing.
    void tell_and_log(const Logger& log, const Notice& notice) const;

    const HostApi& host() const { return host_; }
    const std::string& title() const { return title_; }
    const NoticeDurations& durations() const { return durations_; }

private:
    HostApi host_;
    std::string title_;
    NoticeDurations durations_;
};

}  // namespace kelvane
