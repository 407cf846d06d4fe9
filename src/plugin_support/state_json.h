#pragma once
// Small flat JSON objects as plain text: plug-in configuration sections and
// the per-pane saved state handed to the host. No document tree is built; what
// the writer emits is exactly what the lookups find again.
//
// The texts are stored by the host and read back by later versions of the
// plug-ins, so their shape stays fixed: members separated by single commas, no
// white space, keys written as given (callers pass plain constant keys).
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane {

// The text with a backslash before every double quote and every backslash, and
// every control character below 0x20 written as \u00XX, so the result is always
// a valid JSON string body. Well-formed UTF-8 passes through unchanged; every
// ill-formed part becomes U+FFFD (a JSON text is UTF-8, and a host or a JSON
// reader refuses the whole text otherwise).
std::string json_escape(std::string_view text);

// One JSON object under construction. Members are never checked, removed or
// merged: the same key may be added twice and a lookup then finds the first.
class StateJsonWriter {
public:
    StateJsonWriter& add_bool(std::string_view key, bool value);
    StateJsonWriter& add_string(std::string_view key, std::string_view value);
    // The value as C's "%g" would print it (six significant digits), always
    // with a '.' as decimal separator whatever the process locale. Infinities
    // and NaN, which JSON cannot hold, are written as null.
    StateJsonWriter& add_float(std::string_view key, float value);
    // Integers in the same shape: the decimal digits of the value.
    StateJsonWriter& add_int(std::string_view key, int64_t value);

    // "{" + the members + "}"; the writer is left unchanged.
    std::string finish() const;

    const std::string& body() const { return body_; }

private:
    void begin_member(std::string_view key);

    std::string body_;
    bool first_ = true;
};

// Key lookups by text search. `json` is the whole text, `key` the key without
// quotes. The first occurrence of the quoted key that stands as a member name
// (JsonKeyMatch::member_name: outside every string value and followed by a
// colon) is taken, in any nesting; then blanks, tabs and colons are skipped
// and the value text read.
// The default comes back when the text or key is null, the key is not found,
// or the value does not have the form the lookup accepts.

// true / false when the value text begins with "true" / "false".
bool json_find_bool(const char* json, const char* key, bool fallback);
// A decimal number read independently of the process locale (white space
// before it skipped, as strtof would); out-of-range values become infinities
// or zero with their sign.
float json_find_float(const char* json, const char* key, float fallback);
// A base-10 integer (white space and one sign allowed before the digits),
// saturated to the signed 32-bit range.
int32_t json_find_int(const char* json, const char* key, int32_t fallback);
// A string value with its escapes decoded (\" \\ \/ \b \f \n \r \t and \uXXXX,
// surrogate pairs joined, a lone surrogate becoming U+FFFD); an unknown escape
// gives the escaped character itself. A value that is not closed yields what
// was collected up to the end of the text.
std::string json_find_string(const char* json, const char* key, const char* fallback);

}  // namespace kelvane
