#include "rivulo/plugin/service_overrides.h"

#include "platform/app_paths.h"

namespace kelvane::plugin::rivulo {
namespace {

[[nodiscard]] std::optional<ServiceBase> read_override(const char* variable) {
    const std::string value = platform::env_var(variable);
    if (value.empty()) return std::nullopt;
    return parse_service_base(value);
}

}  // namespace

ServiceOverrides read_service_overrides() {
    ServiceOverrides o;
    o.youtube = read_override("KELVANE_RIVULO_YOUTUBE");
    o.twitch = read_override("KELVANE_RIVULO_TWITCH");
    o.soundcloud = read_override("KELVANE_RIVULO_SOUNDCLOUD");
    return o;
}

}  // namespace kelvane::plugin::rivulo
