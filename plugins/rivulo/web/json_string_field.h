#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvane::plugin::rivulo {

// The text of `value`'s member `key` when `value` is an object holding that
// member as a string; the empty text in every other case. Never fails.
std::string json_string_field(const nlohmann::json& value, std::string_view key);

}  // namespace kelvane::plugin::rivulo
