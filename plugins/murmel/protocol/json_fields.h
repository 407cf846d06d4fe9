#pragma once
// Typed access to the members of a received JSON object. A peer controls the
// text, so every read checks the JSON type and the range of the target field
// before taking the value; anything that does not fit marks the read as bad
// and leaves the field at its default instead of stopping the program.

#include <cstdint>
#include <string>
#include <string_view>

#include "plugin_support/json_members.h"

namespace kelvane::plugin::murmel {

using Json = json_members::Json;

// A discarded value when the text is not JSON; never throws.
inline Json parse_json(std::string_view text) {
    return json_members::parse_text(text);
}

// Compact, keys in byte order, invalid UTF-8 replaced rather than fatal.
inline std::string dump_json(const Json& value) {
    return json_members::dump_text(value);
}

class FieldReader {
public:
    explicit FieldReader(const Json& object) : object_(object) {}

    template <typename T>
    void integer(const char* key, T& out, T fallback = 0) {
        out = fallback;
        const Json* v = find(key);
        if (v == nullptr) return;
        if (const auto value = json_members::integer<T>(*v)) out = *value;
        else ok_ = false;
    }

    void text(const char* key, std::string& out);

    // The member, or null when it is missing.
    const Json* find(const char* key) const { return json_members::member(object_, key); }

    bool ok() const { return ok_; }
    void fail() { ok_ = false; }

private:
    const Json& object_;
    bool ok_ = true;
};

}  // namespace kelvane::plugin::murmel
