/*
 * Turns the keep-alive environment variable into session limits. An empty value keeps the defaults
 * silently. A plain decimal number of seconds from kLeastKeepAlive up to the default timeout
 * replaces the timeout and scales the interval with it. Anything else keeps the defaults and comes
 * with a warning.
 */
#include "murmel/transport/session/keepalive_setting.h"

#include <charconv>
#include <cmath>
#include <locale>
#include <optional>
#include <sstream>

#include "platform/app_paths.h"

namespace kelvane::plugin::murmel {

namespace {

// The finite number the whole value spells in plain decimal notation.
std::optional<double> plain_number(std::string_view value) {
    double number = 0.0;
    const char* end = value.data() + value.size();
    // chars_format::fixed rejects exponents, and stop != end rejects trailing text, so "30s" or
    // "3e1" both fail.
    const auto [stop, error] = std::from_chars(value.data(), end, number, std::chars_format::fixed);
    if (error != std::errc() || stop != end || !std::isfinite(number)) return std::nullopt;
    return number;
}

}  // namespace

KeepAliveSetting choose_keepalive(std::string_view value) {
    KeepAliveSetting setting;
    if (value.empty()) return setting;
    const double most = setting.limits.keepalive_timeout;
    const std::optional<double> seconds = plain_number(value);
    std::ostringstream warning;
    // The classic locale keeps numbers free of grouping separators, whatever the global locale is.
    warning.imbue(std::locale::classic());
    warning << kKeepAliveVariable << " is \"" << value << "\", ";
    // A value above the default timeout is refused: the setting may only shorten it.
    if (!seconds || *seconds <= 0.0 || *seconds > most) {
        warning << "which is no number of seconds from " << kLeastKeepAlive << " to " << most;
    } else if (*seconds < kLeastKeepAlive) {
        warning << "less than the least of " << kLeastKeepAlive
                << " s: a busy machine can be that late to answer, and its sessions would end";
    } else {
        const SessionLimits defaults;
        setting.limits.keepalive_timeout = *seconds;
        // The interval keeps its default ratio to the timeout, so halving the timeout halves the
        // interval.
        setting.limits.keepalive_interval = *seconds * defaults.keepalive_interval / defaults.keepalive_timeout;
        return setting;
    }
    warning << "; sessions keep the keep-alive of " << most << " s";
    setting.warning = warning.str();
    return setting;
}

std::string keepalive_remedy() {
    std::ostringstream remedy;
    remedy.imbue(std::locale::classic());
    remedy << "To shorten the keep-alive, set " << kKeepAliveVariable << " to a number of seconds from "
           << kLeastKeepAlive << " to " << SessionLimits{}.keepalive_timeout << ", or unset it";
    return remedy.str();
}

KeepAliveSetting keepalive_from_environment() {
    return choose_keepalive(platform::env_var(kKeepAliveVariable));
}

}  // namespace kelvane::plugin::murmel
