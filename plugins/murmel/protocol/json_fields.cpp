#include "murmel/protocol/json_fields.h"

namespace kelvane::plugin::murmel {

Json parse_json(std::string_view text) {
    return Json::parse(text.begin(), text.end(), nullptr, false);
}

std::string dump_json(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void FieldReader::text(const char* key, std::string& out) {
    out.clear();
    const Json* v = find(key);
    if (v == nullptr) return;
    if (!v->is_string()) {
        ok_ = false;
        return;
    }
    out = v->get_ref<const std::string&>();
}

const Json* FieldReader::find(const char* key) const {
    if (!object_.is_object()) return nullptr;
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
}

}  // namespace kelvane::plugin::murmel
