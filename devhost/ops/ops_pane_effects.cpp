// Host operations: post-processing effects on panes.
#include <cmath>

#include "devhost/ops/op_call.h"
#include "devhost/ops/operation_groups.h"
#include "devhost/services/pane_effects.h"

namespace kelvane::devhost {
namespace {

PaneEffects& effects_of(const OpCall& c) {
    return c.service<PaneEffects>();
}

// Id 0 is refused before the table lookup. 0 is create_effect's failure result, and
// get_effect_error gives it its own meaning.
HostEffect* owned_effect(const OpCall& c, uint32_t id) {
    if (id == 0) {
        c.fault("effect id 0");
        return nullptr;
    }
    return c.owned(effects_of(c).table(), id, "effect");
}

uint32_t create_effect(KelvaneHost* h, const char* name, int32_t pass_count, const char* const* sources,
                       const float* pass_scales) {
    OpCall c(h, "create_effect");
    if (!c) return 0;
    std::string effect_name = c.text(name, "name");
    if (effect_name.empty()) {
        // Only a non-null empty name gets this fault here. Either way the call returns 0.
        if (name) c.fault("empty name");
        return 0;
    }
    // The pass count must be within 1..kMaxEffectPasses, inclusive.
    if (pass_count < 1 || pass_count > kMaxEffectPasses) {
        c.fault("pass count " + std::to_string(pass_count) + " is outside 1.." + std::to_string(kMaxEffectPasses));
        return 0;
    }
    if (!sources) {
        c.fault("null source array");
        return 0;
    }
    std::vector<std::string> texts;
    std::vector<float> scales;
    // Every pass is checked before anything is built. A null source or bad scale in any pass
    // returns 0, and create is never called.
    for (int32_t i = 0; i < pass_count; ++i) {
        const char* s = sources[i];
        if (!s) {
            c.fault("source of pass " + std::to_string(i) + " is null");
            return 0;
        }
        texts.emplace_back(s);
        // One pass needs no scales; several passes without them all draw at the layer's size.
        float scale = pass_scales ? pass_scales[i] : 1.0f;
        // The negated test makes NaN fail too. For example, 0.5 passes, while 0, -1 and NaN are
        // refused.
        if (!(std::isfinite(scale) && scale > 0.0f && scale <= kMaxPassScale)) {
            c.fault("scale " + std::to_string(scale) + " of pass " + std::to_string(i) + " is outside (0, " +
                    std::to_string(kMaxPassScale) + "]");
            return 0;
        }
        scales.push_back(scale);
    }
    PaneEffects& fx = effects_of(c);
    std::string error;
    uint32_t id = fx.create(c.plugin(), effect_name, texts, scales, &error);
    // On failure, the error text is kept per plug-in so that get_effect_error(0) can return it.
    if (id == 0) fx.creation_error(&c.plugin()) = error;
    return id;
}

void destroy_effect(KelvaneHost* h, uint32_t effect) {
    OpCall c(h, "destroy_effect");
    if (!c) return;
    if (owned_effect(c, effect)) effects_of(c).destroy(effect);
}

int32_t update_effect_source(KelvaneHost* h, uint32_t effect, int32_t pass, const char* source) {
    OpCall c(h, "update_effect_source");
    if (!c) return 0;
    HostEffect* e = owned_effect(c, effect);
    if (!e) return 0;
    // The pass must index an existing pass, e.g. 0 or 1 for a two-pass effect.
    if (pass < 0 || static_cast<size_t>(pass) >= e->passes.size()) {
        c.fault("effect " + std::to_string(effect) + " has no pass " + std::to_string(pass));
        return 0;
    }
    if (!source) {
        c.fault("null source");
        return 0;
    }
    // Returns 1 when update_source accepts the new text, otherwise 0.
    return effects_of(c).update_source(*e, pass, source) ? 1 : 0;
}

const char* get_effect_error(KelvaneHost* h, uint32_t effect) {
    OpCall c(h, "get_effect_error");
    if (!c) return nullptr;
    PaneEffects& fx = effects_of(c);
    // One held string per plug-in and operation name. The returned pointer stays valid until that
    // string is next assigned.
    std::string& held = fx.returned_text(&c.plugin(), "get_effect_error");
    // Effect 0 asks for the plug-in's last creation error. Null means there is none.
    if (effect == 0) {
        if (!fx.has_creation_error(&c.plugin())) return nullptr;
        held = fx.creation_error(&c.plugin());
        return held.c_str();
    }
    HostEffect* e = owned_effect(c, effect);
    // Null when the id is refused or the effect has no update error.
    if (!e || !e->update_error) return nullptr;
    held = *e->update_error;
    return held.c_str();
}

void attach_effect(KelvaneHost* h, uint32_t effect, int32_t pane, int32_t layer, int32_t reserved) {
    OpCall c(h, "attach_effect");
    if (!c) return;
    HostEffect* e = owned_effect(c, effect);
    if (!e) return;
    // The last argument must be 0. Any other value faults, and nothing is attached.
    if (reserved != 0) {
        c.fault("fourth argument " + std::to_string(reserved) + " is not 0");
        return;
    }
    // attach returns an empty string on success; any other text becomes the fault.
    if (std::string bad = effects_of(c).attach(*e, pane, layer); !bad.empty()) c.fault(bad);
}

void detach_effect(KelvaneHost* h, uint32_t effect, int32_t pane, int32_t layer) {
    OpCall c(h, "detach_effect");
    if (!c) return;
    HostEffect* e = owned_effect(c, effect);
    if (!e) return;
    if (std::string bad = effects_of(c).detach(*e, pane, layer); !bad.empty()) c.fault(bad);
}

void set_effect_param(KelvaneHost* h, uint32_t effect, const char* uniform_name, float value) {
    OpCall c(h, "set_effect_param");
    if (!c) return;
    HostEffect* e = owned_effect(c, effect);
    if (!e) return;
    std::string name = c.text(uniform_name, "uniform name");
    // A null uniform name returns here without calling set_param.
    if (!uniform_name) return;
    if (std::string bad = effects_of(c).set_param(*e, name, value); !bad.empty()) c.fault(bad);
}

const char* get_effect_params(KelvaneHost* h, uint32_t effect) {
    OpCall c(h, "get_effect_params");
    if (!c) return nullptr;
    HostEffect* e = owned_effect(c, effect);
    if (!e) return nullptr;
    std::string& held = effects_of(c).returned_text(&c.plugin(), "get_effect_params");
    // The parameter JSON is rebuilt on each call and held per plug-in, like the error text.
    held = PaneEffects::params_json(*e);
    return held.c_str();
}

}  // namespace

// Fills the host table's slots for the pane-effect operations.
void install_pane_effect_ops(KelvaneHostTable& t) {
    t.create_effect = create_effect;
    t.destroy_effect = destroy_effect;
    t.update_effect_source = update_effect_source;
    t.get_effect_error = get_effect_error;
    t.attach_effect = attach_effect;
    t.detach_effect = detach_effect;
    t.set_effect_param = set_effect_param;
    t.get_effect_params = get_effect_params;
}

}  // namespace kelvane::devhost
