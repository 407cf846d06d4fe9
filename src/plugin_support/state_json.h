#pragma once
// Small flat JSON objects as plain text: plug-in configuration sections and
// the per-pane saved state handed to the host, for every plug-in. No document
// tree is built; what the writer emits is exactly what the lookups find again.
//
// The texts are stored by the host and read back by later versions of the
// plug-ins, so their shape stays fixed: members separated by single commas, no
// white space, keys written as given (callers pass plain constant keys).
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugin_support/json_key_search.h"
#include "plugin_support/json_string.h"

namespace kelvane {

// One JSON object under construction. Members are never checked, removed or
// merged: the same key may be added twice and a lookup then finds the first.
class StateJsonWriter {
public:
    // String values escaped by the standard rule (json_escape).
    StateJsonWriter() = default;
    // For a text whose readers find a key by searching for it in quotes
    // anywhere in the text: string values are written in the no_quotes style,
    // and a value that is exactly one of `keys` begins with its first
    // character as \u00XX, so that no value ever reads as one of the keys.
    explicit StateJsonWriter(std::initializer_list<std::string_view> keys);

    StateJsonWriter& add_bool(std::string_view key, bool value);
    StateJsonWriter& add_string(std::string_view key, std::string_view value);
    // The value as C's "%g" would print it (six significant digits), always
    // with a '.' as decimal separator whatever the process locale. Infinities
    // and NaN, which JSON cannot hold, are written as null.
    StateJsonWriter& add_float(std::string_view key, float value);
    // Integers in the same shape: the decimal digits of the value.
    StateJsonWriter& add_int(std::string_view key, int64_t value);
    StateJsonWriter& add_unsigned(std::string_view key, uint64_t value);
    // The value as C's "%.Nf" would print it with N = `decimals`, with a '.'
    // whatever the locale; infinities and NaN as null.
    StateJsonWriter& add_fixed(std::string_view key, float value, int decimals);
    // A value the caller wrote as JSON itself (an array from another writer).
    StateJsonWriter& add_json(std::string_view key, std::string_view json_text);

    // "{" + the members + "}"; the writer is left unchanged.
    std::string finish() const;

    const std::string& body() const { return body_; }

private:
    void begin_member(std::string_view key);

    std::string body_;
    bool first_ = true;
    JsonEscapeStyle style_ = JsonEscapeStyle::standard;
    std::vector<std::string> shielded_keys_;
};

// Where a lookup finds a member's value: the rule for where its key stands,
// then the characters passed over after the key's colon. Each kind of text
// keeps the rule it has always been read with; the default is the state
// texts' rule.
struct JsonLookup {
    JsonKeyMatch key = JsonKeyMatch::member_name;
    std::string_view skipped = " \t:";
};
// JSON white space after the colon, nothing else.
inline constexpr std::string_view kJsonSpace = " \t\n\r";

// The text from the value of the first member named `key` by `rule` to the
// end of `json`; nothing when the key is not found.
std::optional<std::string_view> json_find_value(std::string_view json, std::string_view key,
                                                const JsonLookup& rule = {});
// That value decoded as a string (decode_json_string); nothing when the key
// is not found or its value does not begin with a double quote.
std::optional<JsonStringValue> json_find_string_value(std::string_view json, std::string_view key,
                                                      const JsonLookup& rule = {});

// Key lookups by text search. `json` is the whole text, `key` the key without
// quotes. The first occurrence of the quoted key that stands as a member name
// (JsonKeyMatch::member_name: outside every string value and followed by a
// colon) is taken, in any nesting; then blanks, tabs and colons are skipped
// and the value text read.
// The default comes back when the text or key is null, the key is not found,
// or the value does not have the form the lookup accepts.

// true / false when the value text begins with "true" / "false".
bool json_find_bool(const char* json, const char* key, bool fallback);
// A number as leading_float reads it (number_text.h): the same in every
// locale; out-of-range values become infinities or zero with their sign.
float json_find_float(const char* json, const char* key, float fallback);
// A base-10 integer as leading_int32 reads it (white space and one sign
// allowed before the digits), saturated to the signed 32-bit range.
int32_t json_find_int(const char* json, const char* key, int32_t fallback);
// A string value with its escapes decoded (decode_json_string). A value that
// is not closed yields what was decoded up to the end of the text.
std::string json_find_string(const char* json, const char* key, const char* fallback);

}  // namespace kelvane
