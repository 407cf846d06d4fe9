#pragma once
// The "@param" annotations of shader sources, which tell a slider's range for
// a tunable uniform. Two forms exist, told apart by the word after "@param":
//
//   keyed, a comment trailing the uniform's declaration (built-in effects):
//     uniform float u_radius; // @param min=0.1 max=2.0 default=0.8 step=0.05 label="Radius"
//   positional, anywhere in the text (external shader files):
//     // @param u_strength 0 2 0.1
//
// Numbers are read the same way under every locale. Ranges that make no
// slider (not finite, max not above min, a step that is not positive) fall
// back as checked_param_range says, so a caller never divides by a zero step
// or shows an empty range.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

struct ParamRange {
    float min = 0.0f;
    float max = 1.0f;
    float step = 0.01f;

    bool operator==(const ParamRange&) const = default;
};

enum class ParamForm : uint8_t { keyed, positional };

struct ParamAnnotation {
    ParamForm form = ParamForm::positional;
    std::string name;                    // the uniform's full name, "u_" included
    ParamRange range;                    // after the fall-backs
    std::optional<float> default_value;  // keyed form only
    std::string label;                   // keyed form only; empty when none is given
};

// The range that min, max and step give: fewer than two of min and max, a
// range that is not finite, or a max that is not above the min gives 0 to 1
// with step 0.01; otherwise a missing, non-finite, zero or negative step
// becomes (max - min) / 20, or max - min when a twentieth of the range is
// below float's smallest step.
ParamRange checked_param_range(std::optional<float> min, std::optional<float> max, std::optional<float> step);

// Every annotation of the source in text order (a later one for the same name
// does not remove an earlier one; callers that keep one per name let the
// later win). A keyed annotation takes its name from the uniform declared on
// its own line and is left out when that line declares none. A positional
// one reads its name up to the next blank, tab or line break, then up to three
// numbers (min, max, step), each after optional white space; an empty name is
// left out.
std::vector<ParamAnnotation> parse_param_annotations(std::string_view source);

// Reads a whole number text ("0.25", "-3", "1e-3", "+2") independently of the
// locale; nullopt for anything else, including trailing text.
std::optional<float> parse_float_text(std::string_view text);

}  // namespace kelvane
