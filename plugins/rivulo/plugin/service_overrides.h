#pragma once
// Where the web services are reached. Each defaults to the public service; a
// development or test setup points one at a local stand-in through an
// environment variable holding an origin such as "https://127.0.0.1:8443":
// KELVANE_RIVULO_YOUTUBE, KELVANE_RIVULO_TWITCH, KELVANE_RIVULO_SOUNDCLOUD.
#include <optional>
#include <string>
#include <vector>

#include "rivulo/web/service_base.h"

namespace kelvane::plugin::rivulo {

struct ServiceOverrides {
    std::optional<ServiceBase> youtube;
    std::optional<ServiceBase> twitch;  // search API, channel pages and the token endpoint
    std::optional<ServiceBase> soundcloud;
};

// Read now; a variable that is unset, empty or not an https origin gives none,
// and one that is set but not an origin adds to `problems` what is wrong.
ServiceOverrides read_service_overrides(std::vector<std::string>* problems = nullptr);

}  // namespace kelvane::plugin::rivulo
