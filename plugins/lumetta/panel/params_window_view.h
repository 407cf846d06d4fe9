#pragma once
// What the parameter window shows, worked out without a host from the
// host's uniform list of an effect and the ranges its sources annotate.
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "lumetta/effects/uniform_list.h"
#include "plugin_support/param_annotations.h"

namespace kelvane::plugin::lumetta {

inline constexpr const char* kParamsWindowTitle = "Shader Parameters";
inline constexpr int32_t kParamsWindowWidth = 300;

struct ParamSliderView {
    std::string key;    // the uniform's full name
    std::string label;  // the name without its "u_"
    float value = 0.0f;
    ParamRange range;
};

struct ParamsWindowView {
    int32_t height = 0;
    std::string effect_name;  // the window's first line
    std::vector<ParamSliderView> sliders;
};

// 20 pixels per uniform plus 90, kept within 120..500.
int32_t params_window_height(size_t uniform_count);

// One slider per "u_" uniform in list order (whatever its type), with its
// annotated range or 0..1 in steps of 0.01; every listed uniform counts
// towards the height, with a slider or not.
ParamsWindowView make_params_window_view(const std::string& effect_name, std::span<const UniformInfo> uniforms,
                                         const std::map<std::string, ParamRange>& ranges);

}  // namespace kelvane::plugin::lumetta
