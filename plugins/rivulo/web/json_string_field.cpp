#include "rivulo/web/json_string_field.h"

namespace kelvane::plugin::rivulo {

std::string json_string_field(const nlohmann::json& value, std::string_view key) {
    if (!value.is_object()) return {};
    const auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return {};
    return it->get_ref<const std::string&>();
}

}  // namespace kelvane::plugin::rivulo
