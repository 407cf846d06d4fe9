/*
 * Reads the host's uniform list by plain text search instead of a full JSON parser.
 * parse_uniform_list cuts the text into spans running from each '{' to the next '}' and passes
 * each span to the two field readers, which find a key with the json_key_search helpers and read
 * the text after it.
 */
#include "lumetta/effects/uniform_list.h"

#include <optional>

#include "plugin_support/json_key_search.h"
#include "plugin_support/number_text.h"

namespace kelvane::plugin::lumetta {

std::string parse_uniform_string_field(std::string_view object, std::string_view key) {
    const std::optional<size_t> quote = find_json_key_opening(object, key, '"');
    if (!quote) return {};
    // The search returns the position of the value's opening quote, so the value starts one
    // character later.
    const size_t start = *quote + 1;
    const size_t end = object.find('"', start);
    if (end == std::string_view::npos) return {};
    return std::string(object.substr(start, end - start));
}

float parse_uniform_float_field(std::string_view object, std::string_view key) {
    const std::optional<size_t> value = find_json_key_value(object, key, JsonKeyMatch::colon_adjacent);
    if (!value) return 0.0f;
    return leading_float(object.substr(*value)).value_or(0.0f);
}

std::vector<UniformInfo> parse_uniform_list(const char* text) {
    std::vector<UniformInfo> list;
    if (!text || text[0] != '[') return list;
    std::string_view t(text);
    size_t at = 1;
    for (;;) {
        size_t open = t.find('{', at);
        if (open == std::string_view::npos) break;
        // The first '}' after the '{' ends the object, which is why objects must be flat.
        size_t close = t.find('}', open);
        if (close == std::string_view::npos) break;
        std::string_view object = t.substr(open, close - open + 1);
        UniformInfo u{parse_uniform_string_field(object, "name"), parse_uniform_string_field(object, "type"),
                      parse_uniform_float_field(object, "value")};
        // A nameless object is dropped; a missing value is kept as 0.
        if (!u.name.empty()) list.push_back(std::move(u));
        // The next search starts past this object, so the loop stops at the first '{' with no '}'
        // after it.
        at = close + 1;
    }
    return list;
}

}  // namespace kelvane::plugin::lumetta
