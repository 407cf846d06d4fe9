// Host operations: the audio effect chain.
#include <algorithm>
#include <cstring>

#include "devhost/ops/op_call.h"
#include "devhost/ops/operation_groups.h"
#include "devhost/services/effect_chain.h"

namespace kelvane::devhost {
namespace {

EffectChain& chain(const OpCall& c) {
    return c.service<EffectChain>();
}

// The two-call form: copies at most `length` bytes, never a terminator.
int32_t hand_out_text(const OpCall& c, const std::string& text, char* buffer, int32_t length) {
    if (!c.array(buffer, length, "buffer")) return 0;
    if (buffer != nullptr) std::memcpy(buffer, text.data(), std::min(text.size(), static_cast<size_t>(length)));
    return static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
}

int32_t dsp_get_chain(KelvaneHost* h, char* buffer, int32_t length) {
    OpCall c(h, "dsp_get_chain");
    if (!c) return 0;
    ++chain(c).reads().chain;
    const int32_t real_length = hand_out_text(c, chain(c).chain_text(), buffer, length);
    return chain(c).reported_chain_length().value_or(real_length);
}

int32_t dsp_get_effect_types(KelvaneHost* h, char* buffer, int32_t length) {
    OpCall c(h, "dsp_get_effect_types");
    if (!c) return 0;
    ++chain(c).reads().catalogue;
    return hand_out_text(c, chain(c).catalogue_text(), buffer, length);
}

int32_t dsp_insert_effect(KelvaneHost* h, const char* bus, const char* type_id, int32_t position) {
    OpCall c(h, "dsp_insert_effect");
    if (!c) return 0;
    const std::string b = c.text(bus, "bus");
    const std::string t = c.text(type_id, "type id");
    const uint32_t id = chain(c).insert(b, t, position);
    chain(c).record_call("insert " + b + " " + t + " " + std::to_string(position) + " -> " + std::to_string(id));
    // The interface's result is signed; ids beyond its range would read as failures.
    return static_cast<int32_t>(std::min<uint32_t>(id, INT32_MAX));
}

// Unknown ids and parameters are ignored (the results are not read): a panel
// may act on an effect another client removed.
void dsp_remove_effect(KelvaneHost* h, uint32_t effect_id) {
    OpCall c(h, "dsp_remove_effect");
    if (!c) return;
    (void)chain(c).remove(effect_id);
    chain(c).record_call("remove " + std::to_string(effect_id));
}

void dsp_move_effect(KelvaneHost* h, uint32_t effect_id, int32_t new_index) {
    OpCall c(h, "dsp_move_effect");
    if (!c) return;
    // As for removal: an unknown id (or parameter) is ignored.
    (void)chain(c).move(effect_id, new_index);
    chain(c).record_call("move " + std::to_string(effect_id) + " " + std::to_string(new_index));
}

void dsp_set_enabled(KelvaneHost* h, uint32_t effect_id, int32_t enabled) {
    OpCall c(h, "dsp_set_enabled");
    if (!c) return;
    chain(c).set_enabled(effect_id, enabled != 0);
    chain(c).record_call("set_enabled " + std::to_string(effect_id) + " " + std::to_string(enabled));
}

void dsp_set_param(KelvaneHost* h, uint32_t effect_id, const char* param, float value) {
    OpCall c(h, "dsp_set_param");
    if (!c) return;
    const std::string p = c.text(param, "parameter");
    // As for removal: an unknown id (or parameter) is ignored.
    (void)chain(c).set_param(effect_id, p, value);
    chain(c).record_call("set_param " + std::to_string(effect_id) + " " + p + " " + float_text(value));
}

void dsp_get_meter(KelvaneHost* h, const char* bus, float* left, float* right, float* aux1, float* aux2) {
    OpCall c(h, "dsp_get_meter");
    if (!c) return;
    const std::string b = c.text(bus, "bus");
    if (!left || !right || !aux1 || !aux2) {
        c.fault("null level output");
        return;
    }
    ++chain(c).reads().meter;
    const MeterLevels m = chain(c).meter(b);
    *left = m.left;
    *right = m.right;
    // No peak hold here: the outputs past the levels are always 0.
    *aux1 = 0.0f;
    *aux2 = 0.0f;
}

}  // namespace

void install_effect_chain_ops(KelvaneHostTable& t) {
    t.dsp_get_chain = dsp_get_chain;
    t.dsp_get_effect_types = dsp_get_effect_types;
    t.dsp_insert_effect = dsp_insert_effect;
    t.dsp_remove_effect = dsp_remove_effect;
    t.dsp_move_effect = dsp_move_effect;
    t.dsp_set_enabled = dsp_set_enabled;
    t.dsp_set_param = dsp_set_param;
    t.dsp_get_meter = dsp_get_meter;
}

}  // namespace kelvane::devhost
