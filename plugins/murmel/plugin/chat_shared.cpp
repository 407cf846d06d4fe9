/*
 * Posts a host notification titled "Murmel" at the given level and duration.
 */
#include "murmel/plugin/chat_shared.h"

namespace kelvane::plugin::murmel {

void ChatShared::notify(const std::string& message, const char* level, int32_t duration) const {
    host.show_notification("Murmel", message.c_str(), level, duration, 0);
}

}  // namespace kelvane::plugin::murmel
