/*
 * Keeps the host's effect buses in memory: each bus is a named, ordered vector of effects built
 * from catalogue entries, plus a meter pair that only set_meter changes. Mutators find an effect
 * by id through locate, which scans every bus in order. They report a missing bus, type, effect or
 * parameter by returning 0 or false rather than failing. chain_text and catalogue_text write the
 * same state as compact JSON unless a test has set an override. dump renders it as plain lines,
 * with the refusal and override flags added at the end.
 */
#include "devhost/services/effect_chain.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

namespace kelvane::devhost {

std::string float_text(float value) {
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string("?");
}

// Built fresh on every call and copied into catalogue_ by the constructor, so set_catalogue never
// changes what a later call returns. Limiter has no parameters, so its effects carry an empty
// params map.
std::vector<EffectTypeEntry> EffectChain::default_catalogue() {
    return {
        {"eq",
         "Equalizer",
         {{"low", "Low", -12.0f, 12.0f, 0.5f, 0.0f},
          {"mid", "Mid", -12.0f, 12.0f, 0.5f, 0.0f},
          {"high", "High", -12.0f, 12.0f, 0.5f, 0.0f}}},
        {"compressor",
         "Compressor",
         {{"threshold", "Threshold (dB)", -60.0f, 0.0f, 1.0f, -18.0f},
          {"ratio", "Ratio", 1.0f, 20.0f, 0.5f, 4.0f},
          {"attack", "Attack (ms)", 0.1f, 100.0f, 0.1f, 10.0f},
          {"release", "Release (ms)", 10.0f, 1000.0f, 10.0f, 100.0f}}},
        {"reverb",
         "Reverb",
         {{"room_size", "Room size", 0.0f, 1.0f, 0.01f, 0.5f},
          {"damping", "Damping", 0.0f, 1.0f, 0.01f, 0.5f},
          {"mix", "Mix", 0.0f, 1.0f, 0.01f, 0.3f}}},
        {"delay",
         "Delay",
         {{"time_ms", "Time (ms)", 1.0f, 2000.0f, 1.0f, 250.0f}, {"feedback", "Feedback", 0.0f, 0.95f, 0.01f, 0.3f}}},
        {"limiter", "Limiter", {}},
    };
}

// Buses are added before the inserts because insert returns 0 for an unknown bus. The equaliser
// gets id 1 and the compressor id 2, so the first effect a test inserts gets id 3.
EffectChain::EffectChain() : catalogue_(default_catalogue()) {
    add_bus("playback");
    add_bus("capture");
    insert("playback", "eq", 0);
    insert("playback", "compressor", 1);
}

// Linear search by name; add_bus keeps names unique, so the first match is the only one. The
// returned pointer points into buses_ and is invalidated when add_bus grows the vector.
EffectChain::Bus* EffectChain::find_bus(std::string_view name) {
    for (Bus& b : buses_) {
        if (b.name == name) return &b;
    }
    return nullptr;
}

const EffectChain::Bus* EffectChain::find_bus(std::string_view name) const {
    for (const Bus& b : buses_) {
        if (b.name == name) return &b;
    }
    return nullptr;
}

const EffectTypeEntry* EffectChain::type(std::string_view type_id) const {
    for (const EffectTypeEntry& t : catalogue_) {
        if (t.type_id == type_id) return &t;
    }
    return nullptr;
}

// Scans the buses in order and each chain front to back. The pointer and index stay valid only
// until the next change to buses_ or to that bus's effects.
std::optional<std::pair<EffectChain::Bus*, size_t>> EffectChain::locate(uint32_t effect_id) {
    for (Bus& b : buses_) {
        for (size_t i = 0; i < b.effects.size(); ++i) {
            if (b.effects[i].id == effect_id) return std::make_pair(&b, i);
        }
    }
    return std::nullopt;
}

uint32_t EffectChain::insert(std::string_view bus_name, std::string_view type_id, int32_t position) {
    Bus* b = find_bus(bus_name);
    const EffectTypeEntry* t = type(type_id);
    // All three checks run before next_id_ is touched, so a refused or failed insert uses up no
    // id. Because ids start at 1, 0 stays free to mean failure.
    if (refuse_inserts_ || b == nullptr || t == nullptr) return 0;
    BusEffect e;
    e.id = next_id_++;
    e.type_id = t->type_id;
    e.display_name = t->display_name;
    // Every parameter of the type starts at its default; set_param later only overwrites keys made
    // here.
    for (const EffectParamType& p : t->params) e.params[p.id] = p.default_value;
    // Clamped against the current size: with two effects, position 5 appends at index 2 and -1
    // puts the effect first. The int64_t clamp compares the size without narrowing it to int32_t.
    const auto at = static_cast<size_t>(std::clamp<int64_t>(position, 0, static_cast<int64_t>(b->effects.size())));
    b->effects.insert(b->effects.begin() + static_cast<ptrdiff_t>(at), std::move(e));
    // Read back from the chain because e has been moved into it.
    return b->effects[at].id;
}

bool EffectChain::remove(uint32_t effect_id) {
    auto where = locate(effect_id);
    if (!where) return false;
    auto& effects = where->first->effects;
    // Later effects shift down one index; their ids do not change.
    effects.erase(effects.begin() + static_cast<ptrdiff_t>(where->second));
    return true;
}

bool EffectChain::move(uint32_t effect_id, int32_t new_index) {
    auto where = locate(effect_id);
    if (!where) return false;
    auto& effects = where->first->effects;
    // Taken out before the clamp, so new_index is the effect's final index in the shortened chain.
    // With three effects, moving the first to index 10 gives at = 2, the end.
    BusEffect e = std::move(effects[where->second]);
    effects.erase(effects.begin() + static_cast<ptrdiff_t>(where->second));
    const auto at = static_cast<size_t>(std::clamp<int64_t>(new_index, 0, static_cast<int64_t>(effects.size())));
    effects.insert(effects.begin() + static_cast<ptrdiff_t>(at), std::move(e));
    return true;
}

bool EffectChain::set_enabled(uint32_t effect_id, bool enabled) {
    auto where = locate(effect_id);
    if (!where) return false;
    where->first->effects[where->second].enabled = enabled;
    return true;
}

bool EffectChain::set_param(uint32_t effect_id, std::string_view param, float value) {
    auto where = locate(effect_id);
    if (!where) return false;
    auto& params = where->first->effects[where->second].params;
    // The map has no transparent comparator, so the view is copied into a string for the search.
    // An unknown name returns false and adds no key.
    auto it = params.find(std::string(param));
    if (it == params.end()) return false;
    it->second = value;
    return true;
}

MeterLevels EffectChain::meter(std::string_view bus_name) const {
    const Bus* b = find_bus(bus_name);
    // An unknown bus reads as (0, 0) rather than an error.
    return b != nullptr ? b->meter : MeterLevels{};
}

void EffectChain::set_meter(std::string_view bus_name, float left, float right) {
    if (Bus* b = find_bus(bus_name)) b->meter = MeterLevels{left, right};
}

void EffectChain::set_catalogue(std::vector<EffectTypeEntry> types) {
    // Effects already on buses keep their type ids and parameters; only later inserts and
    // catalogue_text see the new list.
    catalogue_ = std::move(types);
}

void EffectChain::clear_chain() {
    // next_id_ is not reset, so ids given out before the clear are never handed out again.
    for (Bus& b : buses_) b.effects.clear();
}

void EffectChain::add_bus(std::string name) {
    // A name already present is ignored, so the bus list never holds duplicates.
    if (find_bus(name) != nullptr) return;
    Bus b;
    b.name = std::move(name);
    buses_.push_back(std::move(b));
}

const std::vector<BusEffect>* EffectChain::bus(std::string_view name) const {
    const Bus* b = find_bus(name);
    return b != nullptr ? &b->effects : nullptr;
}

const BusEffect* EffectChain::effect(uint32_t effect_id) const {
    for (const Bus& b : buses_) {
        for (const BusEffect& e : b.effects) {
            if (e.id == effect_id) return &e;
        }
    }
    return nullptr;
}

std::vector<std::string> EffectChain::bus_names() const {
    std::vector<std::string> names;
    for (const Bus& b : buses_) names.push_back(b.name);
    return names;
}

namespace {

// The float as the decimal a person would write (0.3, not 0.30000001192092896).
double json_float(float value) {
    const std::string text = float_text(value);
    // The widened value is the fallback: if float_text gave "?", from_chars fails and leaves d
    // untouched.
    double d = static_cast<double>(value);
    std::from_chars(text.data(), text.data() + text.size(), d);
    return d;
}

std::string dump_json(const nlohmann::json& j) {
    // Compact output with no indent. Invalid UTF-8 in names or ids is replaced by U+FFFD instead
    // of making dump throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string EffectChain::chain_text() const {
    // An override is returned as it is, with no check that it is JSON.
    if (chain_override_) return *chain_override_;
    nlohmann::json buses = nlohmann::json::array();
    for (const Bus& b : buses_) {
        nlohmann::json effects = nlohmann::json::array();
        for (const BusEffect& e : b.effects) {
            nlohmann::json params = nlohmann::json::object();
            // std::map yields parameters in key order, so an equaliser's come out as high, low,
            // mid.
            for (const auto& [name, value] : e.params) params[name] = json_float(value);
            effects.push_back({{"effect_id", e.id},
                               {"type_id", e.type_id},
                               {"display_name", e.display_name},
                               {"enabled", e.enabled},
                               {"wet", json_float(e.wet)},
                               {"params", std::move(params)}});
        }
        buses.push_back({{"bus", b.name}, {"effects", std::move(effects)}});
    }
    return dump_json({{"buses", std::move(buses)}});
}

std::string EffectChain::catalogue_text() const {
    if (catalogue_override_) return *catalogue_override_;
    nlohmann::json types = nlohmann::json::array();
    for (const EffectTypeEntry& t : catalogue_) {
        nlohmann::json params = nlohmann::json::array();
        for (const EffectParamType& p : t.params) {
            params.push_back({{"id", p.id},
                              {"label", p.label},
                              {"min", json_float(p.min)},
                              {"max", json_float(p.max)},
                              {"step", json_float(p.step)},
                              {"default", json_float(p.default_value)}});
        }
        types.push_back({{"type_id", t.type_id}, {"display_name", t.display_name}, {"params", std::move(params)}});
    }
    return dump_json({{"effect_types", std::move(types)}});
}

std::vector<std::string> EffectChain::dump() const {
    std::vector<std::string> lines;
    for (const Bus& b : buses_) {
        // A fresh chain gives "bus playback meter 0.5 0.5", then one indented line per effect,
        // such as "  0: effect 1 eq on high=0 low=0 mid=0".
        lines.push_back("bus " + b.name + " meter " + float_text(b.meter.left) + " " + float_text(b.meter.right));
        for (size_t i = 0; i < b.effects.size(); ++i) {
            const BusEffect& e = b.effects[i];
            std::string line = "  " + std::to_string(i) + ": effect " + std::to_string(e.id) + " " + e.type_id +
                               (e.enabled ? " on" : " off");
            for (const auto& [name, value] : e.params) line += " " + name + "=" + float_text(value);
            lines.push_back(std::move(line));
        }
    }
    // The test switches are listed after the buses, so a dump shows when a test has altered what
    // plug-ins receive.
    if (refuse_inserts_) lines.push_back("inserts refused");
    if (chain_override_) lines.push_back("chain text replaced");
    if (catalogue_override_) lines.push_back("catalogue text replaced");
    return lines;
}

}  // namespace kelvane::devhost
