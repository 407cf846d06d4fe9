// lumetta's shader files: the "@layer" annotation, the "@param" annotations
// that give the sliders their ranges, and the name an effect takes from its
// file. The same input serves as the host's uniform list for the parameter
// window, and its first line as the "shader_dir" of a configuration section
// the way the host stores it.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz/support/fuzz_text.h"
#include "lumetta/effects/layer_name.h"
#include "lumetta/effects/uniform_list.h"
#include "lumetta/files/shader_files.h"
#include "lumetta/plugin/config_text.h"
#include "plugin_support/param_annotations.h"

using namespace kelvane::plugin::lumetta;

namespace {

using kelvane::fuzz::fail;

// The layer the first "@layer" names, read the plain way.
int32_t layer_by_search(std::string_view source) {
    const size_t at = source.find("@layer");
    if (at == std::string_view::npos) return kLayerComposite;
    const size_t word = source.find_first_not_of(" \t", at + 6);
    if (word == std::string_view::npos) return kLayerComposite;
    const std::string_view rest = source.substr(word);
    if (rest.starts_with("background")) return kLayerBackground;
    if (rest.starts_with("content")) return kLayerContent;
    if (rest.starts_with("cursor")) return kLayerCursor;
    if (rest.starts_with("scrollbar")) return kLayerScrollbar;
    return kLayerComposite;
}

// What a slider needs: a finite range with room in it and a step above zero.
void check_range(const kelvane::ParamRange& r) {
    if (!std::isfinite(r.min) || !std::isfinite(r.max) || !(r.max > r.min)) fail("a range a slider cannot show");
    if (!std::isfinite(r.step) || !(r.step > 0.0f)) fail("a step a slider cannot take");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view source = kelvane::fuzz::as_text(data, size);
    if (parse_layer_annotation(source) != layer_by_search(source)) fail("another layer than the annotation names");

    for (const kelvane::ParamAnnotation& a : kelvane::parse_param_annotations(source)) {
        if (a.name.empty()) fail("an annotation without a name");
        if (a.form == kelvane::ParamForm::positional && a.name.find_first_of(" \t\r\n\v\f") != std::string::npos)
            fail("a positional name with white space in it");
        if (a.default_value && !std::isfinite(*a.default_value)) fail("a default that is not finite");
        check_range(a.range);
    }

    // The host's texts are C strings.
    const std::string text = kelvane::fuzz::c_string(source);
    for (const UniformInfo& u : parse_uniform_list(text.c_str())) {
        if (u.name.empty() || u.name.find('"') != std::string::npos) fail("a uniform name past its quotes");
    }

    const std::string_view first_line = kelvane::fuzz::leading_lines(text, 2)[0];
    const std::string name = effect_name_from_path(first_line);
    if (name.find_first_of("/\\") != std::string::npos) fail("an effect name with a folder in it");
    (void)config_get_string(text.c_str(), "shader_dir");
    // The section as the host writes it: every escape it writes decodes back.
    if (kelvane::fuzz::reference_utf8_valid(first_line)) {
        const std::string section = nlohmann::json{{"shader_dir", first_line}, {"zz", 1}}.dump();
        if (config_get_string(section.c_str(), "shader_dir") != first_line) fail("the shader folder read otherwise");
    }
    return 0;
}
