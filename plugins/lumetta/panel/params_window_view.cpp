/*
 * Builds the parameter window's view from an effect's uniform list and the ranges annotated in its
 * sources. It works out a height from the number of uniforms and one slider for each uniform whose
 * name starts with "u_".
 */
#include "lumetta/panel/params_window_view.h"

#include <algorithm>

namespace kelvane::plugin::lumetta {
namespace {

constexpr std::string_view kUniformPrefix = "u_";

}  // namespace

int32_t params_window_height(size_t uniform_count) {
    // The count is capped at 1000 before multiplying so the product stays small. For example, 3
    // uniforms give 150; 1 gives 110, raised to 120; 30 give 690, cut to 500.
    size_t height = 20 * std::min<size_t>(uniform_count, 1000) + 90;
    return static_cast<int32_t>(std::clamp<size_t>(height, 120, 500));
}

ParamsWindowView make_params_window_view(const std::string& effect_name, std::span<const UniformInfo> uniforms,
                                         const std::map<std::string, ParamRange>& ranges) {
    ParamsWindowView view{params_window_height(uniforms.size()), effect_name, {}};
    for (const UniformInfo& u : uniforms) {
        // A uniform without the prefix gets no slider but has already counted towards the height
        // above.
        if (!u.name.starts_with(kUniformPrefix)) continue;
        auto found = ranges.find(u.name);
        // The label drops the prefix ("u_speed" becomes "speed"). A uniform with no annotated
        // range gets a default ParamRange.
        view.sliders.push_back(ParamSliderView{u.name, u.name.substr(kUniformPrefix.size()), u.value,
                                               found != ranges.end() ? found->second : ParamRange{}});
    }
    return view;
}

}  // namespace kelvane::plugin::lumetta
