#pragma once
// The discovery announce: one compact JSON object per UDP datagram.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "murmel/protocol/chat_records.h"

namespace kelvane::plugin::murmel {

inline constexpr size_t kMaxAnnounceBytes = 512;
inline constexpr const char* kAnnounceMagic = "KM";

struct Announce {
    uint64_t node_id = 0;
    std::string name;
    uint16_t tcp_port = 0;
    uint32_t caps = 0;
    std::string fp;
};

// The announce text for this node; "fp" only when the configuration has one.
std::string build_announce(const ChatRuntimeConfig& config, uint16_t tcp_port);

// The short fingerprint form: eight lower-case hexadecimal pairs joined by
// colons (23 characters).
bool is_short_fingerprint(std::string_view text);

// False for text that is not a JSON object, a "magic" other than "KM", a
// known key holding another JSON type (or a number outside its field), and an
// "fp" that is present but not a short fingerprint. The version is not looked
// at. Other texts are taken as they are.
[[nodiscard]] bool parse_announce(std::string_view text, Announce& out);

}  // namespace kelvane::plugin::murmel
