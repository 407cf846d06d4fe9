#include "murmel/transport/session/keepalive_setting.h"

#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>

#include "platform/app_paths.h"

namespace kelvane::plugin::murmel {

KeepAliveSetting choose_keepalive(std::string_view value) {
    KeepAliveSetting setting;
    if (value.empty()) return setting;
    const double most = setting.limits.keepalive_timeout;
    double seconds = 0.0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, seconds, std::chars_format::fixed);
    if (error != std::errc() || stop != end || !std::isfinite(seconds) || seconds <= 0.0 || seconds > most) {
        std::ostringstream warning;
        warning.imbue(std::locale::classic());
        warning << kKeepAliveVariable << " is \"" << value << "\", which is no number of seconds above 0 and at most "
                << most << "; sessions keep the keep-alive of " << most << " s";
        setting.warning = warning.str();
        return setting;
    }
    const SessionLimits defaults;
    setting.limits.keepalive_timeout = seconds;
    setting.limits.keepalive_interval = seconds * defaults.keepalive_interval / defaults.keepalive_timeout;
    return setting;
}

KeepAliveSetting keepalive_from_environment() {
    return choose_keepalive(platform::env_var(kKeepAliveVariable));
}

}  // namespace kelvane::plugin::murmel
