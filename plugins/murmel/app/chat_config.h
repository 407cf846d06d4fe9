#pragma once
// murmel's section of the host configuration: the user name, the room and the
// unknown-peer policy. Ports and the node id never come from the section.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "murmel/protocol/chat_records.h"
#include "plugin_support/config_reader.h"

namespace kelvane::plugin::murmel {

inline constexpr uint16_t kDiscoveryPort = 43890;
inline constexpr uint16_t kSessionPort = 43891;
inline constexpr size_t kMaxUsernameBytes = 48;

inline constexpr uint32_t kPolicyPrompt = 0;
inline constexpr uint32_t kPolicyAutoDisconnect = 1;

// The computer's name from COMPUTERNAME, cleaned as a name a peer sends
// (clean_display_name), when anything is left of it; else "Kelvane".
std::string default_username();

// Cleans by the rule for names peers send (clean_peer_text: control and
// bidirectional characters go, C1 controls and invalid UTF-8 become U+FFFD),
// trims spaces, cuts to 48 bytes on a character boundary (and before any
// blanks the cut would end on); an empty result becomes default_username().
std::string sanitize_username(std::string_view text);

// What sanitize_username makes of `text`, and whether the 48-byte limit cut
// something off: a name that loses its end is said, or the person would take
// the shorter name for a fault.
struct CleanedUsername {
    std::string name;
    bool cut = false;
};
CleanedUsername clean_username(std::string_view text);

// A room name from the configuration or a pane's saved state, cleaned by the
// same rule; any length, and empty stays empty.
std::string clean_room_name(std::string_view room);

// Drawn once per process, so a node without a device identity keeps one id
// (and one chat database) for the whole run.
uint64_t random_node_id();

// The section parsed; anything missing, unparsable or of the wrong type falls
// back to the defaults key by key. Node id 0, standard ports. A value that is
// there but cannot be used is told to `report` once, with what is used instead.
ChatRuntimeConfig read_config_json(const std::optional<std::string>& text, const ConfigReport& report = nullptr);

// The section with our keys set and "node_name" gone; every other key of
// `existing` stays. Compact, keys in byte order, invalid UTF-8 replaced.
std::string write_config_json(const ChatRuntimeConfig& config, const std::optional<std::string>& existing);

// What write_config_json puts in place of values `existing` holds, one entry
// per key it changes or removes: "\"room\": \"main\" in place of 5",
// "\"node_name\" is removed". Keys the section lacks are not listed.
std::vector<std::string> settings_replaced(const ChatRuntimeConfig& config, const std::optional<std::string>& existing);

const char* policy_name(uint32_t policy);

}  // namespace kelvane::plugin::murmel
