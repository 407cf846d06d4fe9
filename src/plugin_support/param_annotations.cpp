/*
 * Scans shader text for "@param" markers and turns each into a ParamAnnotation. The word after a
 * marker decides the form: one holding '=' sends the rest of the line to read_keyed and takes the
 * name from the uniform declared before the marker on that line; any other word is the name,
 * followed by up to three numbers. Both forms pass their numbers through checked_param_range, and
 * parse_float_text accepts a text only when read_float uses all of it.
 */
#include "plugin_support/param_annotations.h"

#include <cmath>

#include "plugin_support/number_text.h"

namespace kelvane {
namespace {

constexpr std::string_view kMarker = "@param";

// Fixed character sets with no locale involved: blank is space and tab, and space adds line
// breaks, vertical tab and form feed.
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool is_line_break(char c) {
    return c == '\n' || c == '\r';
}
bool is_identifier(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The name of the uniform declared on `line` before `limit`: the word after
// "uniform", its type and any precision qualifier. Empty when there is none.
std::string declared_uniform(std::string_view line, size_t limit) {
    // Only the text before the marker counts, so a "uniform" inside the comment itself is not
    // read.
    std::string_view head = line.substr(0, limit);
    size_t at = 0;
    while ((at = head.find("uniform", at)) != std::string_view::npos) {
        // Only a whole word matches: in "uniforms" or "my_uniform" the match is passed over and
        // the search goes on.
        bool starts_word = at == 0 || !is_identifier(head[at - 1]);
        size_t after = at + 7;
        if (!starts_word || (after < head.size() && is_identifier(head[after]))) {
            at = after;
            continue;
        }
        // Words after "uniform": qualifiers and the type, then the name.
        std::vector<std::string_view> words;
        size_t i = after;
        while (i < head.size() && words.size() < 4) {
            while (i < head.size() && is_space(head[i])) ++i;
            size_t start = i;
            while (i < head.size() && is_identifier(head[i])) ++i;
            // Punctuation such as ';' or '[' ends the word list early.
            if (i == start) break;
            words.push_back(head.substr(start, i - start));
        }
        size_t type_at = 0;
        while (type_at < words.size() &&
               (words[type_at] == "highp" || words[type_at] == "mediump" || words[type_at] == "lowp")) {
            ++type_at;
        }
        // Example: "uniform highp float u_radius;" gives the words highp, float and u_radius, so
        // type_at is 1 and the name is u_radius; "uniform float;" gives no name.
        if (type_at + 1 < words.size()) return std::string(words[type_at + 1]);
        // Only the first whole-word "uniform" is tried; a later one on the line is never looked
        // at.
        return {};
    }
    return {};
}

// key=value pairs after the marker, up to the end of the line.
ParamAnnotation read_keyed(std::string_view rest) {
    ParamAnnotation a;
    a.form = ParamForm::keyed;
    std::optional<float> min, max, step;
    size_t i = 0;
    while (i < rest.size() && !is_line_break(rest[i])) {
        while (i < rest.size() && is_blank(rest[i])) ++i;
        size_t key_start = i;
        while (i < rest.size() && rest[i] != '=' && !is_space(rest[i])) ++i;
        std::string_view key = rest.substr(key_start, i - key_start);
        // A word with no '=' is dropped. When nothing was read, the character is a vertical tab or
        // form feed, and it is stepped over so the loop moves on.
        if (i >= rest.size() || rest[i] != '=') {
            // A word without a value: not ours, skip it.
            if (i == key_start) ++i;
            continue;
        }
        ++i;  // '='
        if (i < rest.size() && rest[i] == '"') {
            size_t close = rest.find('"', i + 1);
            size_t line_end = rest.find_first_of("\r\n", i + 1);
            // An unclosed quote, or one closing on a later line, ends the value at the line end or
            // the text end. Example: label="Radius" gives Radius, and the closing quote is stepped
            // over.
            if (close == std::string_view::npos || (line_end != std::string_view::npos && close > line_end)) {
                close = line_end == std::string_view::npos ? rest.size() : line_end;
            }
            if (key == "label") a.label = std::string(rest.substr(i + 1, close - i - 1));
            i = close < rest.size() && rest[close] == '"' ? close + 1 : close;
            continue;
        }
        size_t value_start = i;
        while (i < rest.size() && !is_space(rest[i])) ++i;
        // A value that does not parse becomes nullopt and reaches checked_param_range as missing,
        // as with min=abc.
        std::optional<float> v = parse_float_text(rest.substr(value_start, i - value_start));
        if (key == "min") min = v;
        else if (key == "max") max = v;
        else if (key == "step") step = v;
        else if (key == "default" && v && std::isfinite(*v)) a.default_value = v;
    }
    a.range = checked_param_range(min, max, step);
    return a;
}

}  // namespace

std::optional<float> parse_float_text(std::string_view text) {
    size_t used = 0;
    std::optional<float> v = read_float(text, &used);
    if (!v || used != text.size()) return std::nullopt;
    return v;
}

ParamRange checked_param_range(std::optional<float> min, std::optional<float> max, std::optional<float> step) {
    ParamRange fallback;
    // Example: min=1 max=1 fails the max-above-min test and gives the default 0 to 1 with step
    // 0.01.
    if (!min || !max || !std::isfinite(*min) || !std::isfinite(*max) || !(*max > *min)) return fallback;
    ParamRange r;
    r.min = *min;
    r.max = *max;
    if (step && std::isfinite(*step) && *step > 0.0f) {
        r.step = *step;
    } else {
        // In double: max - min can exceed float's range when the ends are far apart.
        const double width = static_cast<double>(*max) - static_cast<double>(*min);
        // Example: min 0.1 and max 2.0 with no step give a width of about 1.9 and a step of about
        // 0.095.
        r.step = static_cast<float>(width / 20.0);
        // A range only a few of float's smallest steps wide has no twentieth
        // above zero: one step spans it.
        if (!(r.step > 0.0f)) r.step = static_cast<float>(width);
    }
    return r;
}

std::vector<ParamAnnotation> parse_param_annotations(std::string_view source) {
    std::vector<ParamAnnotation> out;
    size_t pos = 0;
    while ((pos = source.find(kMarker, pos)) != std::string_view::npos) {
        size_t marker = pos;
        size_t i = pos + kMarker.size();
        while (i < source.size() && is_blank(source[i])) ++i;
        size_t word_start = i;
        while (i < source.size() && !is_space(source[i])) ++i;
        std::string_view word = source.substr(word_start, i - word_start);

        // The keyed form needs '=' in the first word, as in min=0.1.
        if (word.find('=') != std::string_view::npos) {
            size_t line_start = source.rfind('\n', marker);
            line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
            ParamAnnotation a = read_keyed(source.substr(word_start));
            // The name comes from the text between the start of the line and the marker.
            a.name = declared_uniform(source.substr(line_start), marker - line_start);
            if (!a.name.empty()) out.push_back(std::move(a));
            size_t line_end = source.find('\n', word_start);
            // The search goes on from the line end, so a second "@param" on the same line is not
            // read.
            pos = line_end == std::string_view::npos ? source.size() : line_end;
            continue;
        }

        pos = i;  // the next search starts right after the name
        // An "@param" with nothing after it on its line gives no annotation.
        if (word.empty()) continue;
        ParamAnnotation a;
        a.form = ParamForm::positional;
        a.name = std::string(word);
        std::optional<float> numbers[3];
        size_t at = i;
        for (auto& n : numbers) {
            size_t j = at;
            while (j < source.size() && is_space(source[j])) ++j;
            size_t used = 0;
            n = read_float(source.substr(j), &used);
            // Reading stops at the first non-number and the later slots stay nullopt. Example:
            // "@param u_x 0" gives only a min, so the range falls back to 0 to 1.
            if (!n) break;
            at = j + used;
        }
        a.range = checked_param_range(numbers[0], numbers[1], numbers[2]);
        out.push_back(std::move(a));
    }
    return out;
}

}  // namespace kelvane
