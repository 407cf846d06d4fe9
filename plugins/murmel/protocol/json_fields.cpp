/*
 * text clears `out`; a missing key leaves it empty and ok unchanged, while a present non-string
 * member sets ok to false.
 */
#include "murmel/protocol/json_fields.h"

namespace kelvane::plugin::murmel {

void FieldReader::text(const char* key, std::string& out) {
    out.clear();
    const Json* v = find(key);
    if (v == nullptr) return;
    if (const std::string* s = json_members::string_member(object_, key)) out = *s;
    else ok_ = false;
}

}  // namespace kelvane::plugin::murmel
