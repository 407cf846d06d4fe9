#pragma once
// JSON string values as text: the one escaping rule every writer uses and the
// one decoder every text-search reader uses, so a value reads back as it was
// written whichever plug-in wrote it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane {

enum class JsonEscapeStyle : uint8_t {
    // A backslash before every double quote and every backslash; every control
    // character below 0x20 as \u00XX.
    standard,
    // For texts whose readers find a key by searching for it in quotes anywhere
    // in the text: a double quote is written \u0022, so no quoted key can stand
    // inside a value; tab, line feed and carriage return keep the short escapes
    // (\t \n \r) such texts have always had. Everything else as `standard`.
    no_quotes,
};

// The text as a JSON string body (without the enclosing quotes). Well-formed
// UTF-8 passes through unchanged; every ill-formed part becomes U+FFFD (a JSON
// text is UTF-8, and a host or a JSON reader refuses the whole text otherwise).
std::string json_escape(std::string_view text, JsonEscapeStyle style = JsonEscapeStyle::standard);

struct JsonStringValue {
    std::string text;
    // False when the text ended before the closing quote; `text` then holds
    // what was decoded up to there.
    bool closed = false;
};

// Decodes the string value whose opening quote is the first character of
// `text`: \" \\ \/ \b \f \n \r \t and \uXXXX (surrogate pairs joined, a lone
// surrogate becoming U+FFFD); an unknown escape, or \u without four hex
// digits, gives the escaped character itself; a backslash that ends the text
// stays. Bytes that are not escapes are taken as they stand, ill-formed
// UTF-8 too: the caller says what such a value means for it.
JsonStringValue decode_json_string(std::string_view text);

}  // namespace kelvane
