// The host's effect catalogue and chain texts as korvid reads them, and the
// panel's view of what was read. Both readers get the whole input: one object
// may hold "effect_types" and "buses" together, so one text can give a
// catalogue and a chain that name each other's types.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "korvid/chain/chain_state_reader.h"
#include "korvid/chain/effect_catalogue_reader.h"
#include "korvid/panel/dsp_panel_view.h"
#include "korvid/panel/panel_text.h"

using namespace kelvane::plugin::korvid;

namespace {

// What every slider needs: a finite range with room in it and a step that is not negative.
bool usable_range(float min, float max, float step) {
    return std::isfinite(min) && std::isfinite(max) && std::isfinite(step) && max > min && step >= 0.0f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The host hands a C string: the text ends at its first NUL.
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::vector<EffectType> types = parse_effect_types(text.c_str());
    for (const EffectType& type : types) {
        for (const EffectParamSpec& spec : type.params) {
            if (!usable_range(spec.min, spec.max, spec.step) || !std::isfinite(spec.default_value)) std::abort();
        }
    }

    const std::vector<ChainEffect> chain = parse_chain_state(text.c_str());
    for (const ChainEffect& effect : chain) {
        for (size_t i = 1; i < effect.params.size(); ++i) {
            if (!(effect.params[i - 1].first < effect.params[i].first)) std::abort();
        }
    }

    if (add_menu_items(types).size() != types.size() + 1) std::abort();
    if (chain_rows(chain).size() != chain.size()) std::abort();
    const int32_t last = static_cast<int32_t>(chain.size());
    for (int32_t selected = -1; selected <= last; ++selected) {
        const ParamsView view = params_view(chain, selected, types);
        const ChainEffect* effect = effect_at(chain, selected);
        if (view.hint.has_value() != (effect == nullptr || effect->params.empty())) std::abort();
        for (const ParamRowView& row : view.rows) {
            if (!usable_range(row.min, row.max, row.step)) std::abort();
            (void)param_value_text(row.value);
        }
    }
    return 0;
}
