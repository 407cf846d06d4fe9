#pragma once
#include "dusklet/bridge.h"

#include <string>

namespace kelvane::dusklet {

// Work that needs the service: false with the reason when the bridge is not connected.
inline bool require_connection(const Bridge& bridge, std::string& reason) {
    switch (bridge.connection_state()) {
        case SP_CONNECTION_CONNECTED:
            return true;
        case SP_CONNECTION_LOST:
            reason = "the connection to the service is lost";
            return false;
        default:
            reason = "not logged in";
            return false;
    }
}

}  // namespace kelvane::dusklet
