/*
 * Turns the host's chain text into ChainEffect records. parse_chain_state parses the text, finds
 * the playback bus and hands each object element of its effects array to read_effect. read_effect
 * fills one record member by member and keeps the record's defaults for anything absent or of
 * another type.
 */
#include "korvid/chain/chain_state_reader.h"

#include "plugin_support/json_members.h"

namespace kelvane::plugin::korvid {
namespace {

using json_members::Json;

ChainEffect read_effect(const Json& element) {
    ChainEffect effect;
    effect.effect_id = json_members::integer_member<uint32_t>(element, "effect_id").value_or(0);
    effect.type_id = json_members::string_or(element, "type_id", "");
    effect.display_name = json_members::string_or(element, "display_name", "");
    effect.enabled = json_members::bool_or(element, "enabled", true);
    // Without a numeric "wet" member the record keeps its default of 1.0.
    if (const auto wet = json_members::number_member(element, "wet")) effect.wet = json_members::to_float(*wet);
    // The library keeps object members in ascending byte order of their names,
    // which is the order the panel shows them in.
    if (const Json* params = json_members::object_member(element, "params")) {
        // Reserves room for every member, though members whose value is not a number are dropped
        // below and leave the space unused.
        effect.params.reserve(params->size());
        for (auto it = params->begin(); it != params->end(); ++it) {
            if (const auto value = json_members::number(it.value())) {
                effect.params.emplace_back(it.key(), json_members::to_float(*value));
            }
        }
    }
    return effect;
}

}  // namespace

std::vector<ChainEffect> parse_chain_state(const char* text) {
    std::vector<ChainEffect> chain;
    const Json root = json_members::parse_text(text);
    const Json* buses = json_members::array_member(root, "buses");
    if (buses == nullptr) return chain;

    for (const Json& bus : *buses) {
        if (!bus.is_object() || json_members::string_or(bus, "bus", "") != "playback") continue;
        const Json* effects = json_members::array_member(bus, "effects");
        // A playback bus without an effects array does not end the search, so a later bus named
        // "playback" can still supply the chain.
        if (effects == nullptr) continue;
        chain.reserve(effects->size());
        for (const Json& element : *effects) {
            if (element.is_object()) chain.push_back(read_effect(element));
        }
        // Stops at the first playback bus that has an effects array, even when that array is empty
        // or holds no objects.
        break;
    }
    return chain;
}

}  // namespace kelvane::plugin::korvid
