/*
 * Reads the origin of each of the three web services from its own environment variable, so one bad
 * variable affects only its own service and is the only one reported.
 */
#include "rivulo/plugin/service_overrides.h"

#include "platform/app_paths.h"

namespace kelvane::plugin::rivulo {
namespace {

[[nodiscard]] std::optional<ServiceBase> read_override(const char* variable, const char* service,
                                                       std::vector<std::string>* problems) {
    const std::string value = platform::env_var(variable);
    // An unset or empty variable gives none silently; no problem is recorded for it.
    if (value.empty()) return std::nullopt;
    std::optional<ServiceBase> base = parse_service_base(value);
    // A problem is recorded only when the caller passed a list, and it quotes the variable's
    // value.
    if (!base && problems != nullptr) {
        problems->push_back(std::string(variable) + " is \"" + value +
                            "\", not an https origin such as https://127.0.0.1:8443: it is ignored and " + service +
                            " is reached at its own address. Correct it or unset it");
    }
    return base;
}

}  // namespace

ServiceOverrides read_service_overrides(std::vector<std::string>* problems) {
    ServiceOverrides o;
    o.youtube = read_override("KELVANE_RIVULO_YOUTUBE", "YouTube", problems);
    o.twitch = read_override("KELVANE_RIVULO_TWITCH", "Twitch", problems);
    o.soundcloud = read_override("KELVANE_RIVULO_SOUNDCLOUD", "SoundCloud", problems);
    return o;
}

}  // namespace kelvane::plugin::rivulo
