#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devhost/services/service.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

// One tunable of an effect type in the stand-in's catalogue.
struct EffectParamType {
    std::string id;
    std::string label;
    float min = 0.0f;
    float max = 1.0f;
    float step = 0.01f;
    float default_value = 0.0f;
};

struct EffectTypeEntry {
    std::string type_id;
    std::string display_name;
    std::vector<EffectParamType> params;
};

// One effect inserted into a bus.
struct BusEffect {
    uint32_t id = 0;
    std::string type_id;
    std::string display_name;
    bool enabled = true;
    float wet = 1.0f;
    std::map<std::string, float> params;  // name -> value
};

struct MeterLevels {
    float left = 0.0f;
    float right = 0.0f;
};

// The host's audio effect chain as the plug-ins see it: named buses, each an
// ordered chain of effects made from a catalogue of effect types, and a level
// meter per bus. No sound runs through it: the meter shows what a test sets.
//
// The chain belongs to the host, not to the plug-in that changed it (effects
// outlive the plug-in, as in the terminal), so several clients may edit it and
// an id that names no effect (a stale panel's) is ignored rather than a fault.
// Effect ids count from 1 and are never reused.
//
// The JSON texts go out in the two-call form: (null, 0) gives the byte
// length, (buffer, length) copies at most `length` bytes and writes nothing
// past them (no terminator of its own); both return the whole text's length.
class EffectChain : public Service {
public:
    // Buses "playback" and "capture"; the default catalogue; an equaliser and
    // a compressor on "playback"; both meters at 0.5.
    EffectChain();

    static std::vector<EffectTypeEntry> default_catalogue();

    // ---- what the operations do (also "another client" for tests) ----
    // The new effect's id, or 0 for an unknown bus or type, or while inserts
    // are refused. The position is clamped to the chain.
    uint32_t insert(std::string_view bus, std::string_view type_id, int32_t position);
    [[nodiscard]] bool remove(uint32_t effect_id);
    // The new index is clamped to the chain.
    [[nodiscard]] bool move(uint32_t effect_id, int32_t new_index);
    bool set_enabled(uint32_t effect_id, bool enabled);
    // Only the effect type's own parameters are kept.
    [[nodiscard]] bool set_param(uint32_t effect_id, std::string_view param, float value);
    MeterLevels meter(std::string_view bus) const;

    // The JSON texts handed to the plug-ins (or what a test put in their place).
    std::string chain_text() const;
    std::string catalogue_text() const;

    // ---- for tests ----
    void set_catalogue(std::vector<EffectTypeEntry> types);
    const std::vector<EffectTypeEntry>& catalogue() const { return catalogue_; }
    // Empties every bus (ids still count on).
    void clear_chain();
    void add_bus(std::string name);
    // Replaces a text verbatim, malformed or not; nullopt goes back to the real one.
    void replace_chain_text(std::optional<std::string> text) { chain_override_ = std::move(text); }
    void replace_catalogue_text(std::optional<std::string> text) { catalogue_override_ = std::move(text); }
    void refuse_inserts(bool refuse) { refuse_inserts_ = refuse; }
    // The length dsp_get_chain reports, whatever the text's own (a text
    // hugely larger than any real one); nullopt goes back to the real length.
    void report_chain_length(std::optional<int32_t> length) { reported_chain_length_ = length; }
    std::optional<int32_t> reported_chain_length() const { return reported_chain_length_; }
    void set_meter(std::string_view bus, float left, float right);

    const std::vector<BusEffect>* bus(std::string_view name) const;
    const BusEffect* effect(uint32_t effect_id) const;
    std::vector<std::string> bus_names() const;

    // Every change a plug-in asked for, one line each, in order:
    // "insert playback eq 0 -> 3", "remove 2", "move 2 0", "set_enabled 2 0",
    // "set_param 2 gain 0.5". Reads are only counted.
    const std::vector<std::string>& calls() const { return calls_; }
    void record_call(std::string line) { calls_.push_back(std::move(line)); }
    void clear_calls() { calls_.clear(); }
    struct ReadCounts {
        int chain = 0;      // calls of dsp_get_chain
        int catalogue = 0;  // calls of dsp_get_effect_types
        int meter = 0;      // calls of dsp_get_meter
    };
    ReadCounts& reads() { return reads_; }
    const ReadCounts& reads() const { return reads_; }

    // ---- Service ----
    const char* name() const override { return "effect chain"; }
    // Effects stay when the plug-in that inserted them goes: the chain is the user's.
    void forget(Plugin&) override {}
    size_t count_owned_by(const Plugin*) const override { return 0; }
    std::vector<std::string> dump() const override;

private:
    struct Bus {
        std::string name;
        std::vector<BusEffect> effects;
        MeterLevels meter{0.5f, 0.5f};
    };
    Bus* find_bus(std::string_view name);
    const Bus* find_bus(std::string_view name) const;
    // The bus holding the effect and its index there.
    std::optional<std::pair<Bus*, size_t>> locate(uint32_t effect_id);
    const EffectTypeEntry* type(std::string_view type_id) const;

    std::vector<Bus> buses_;
    std::vector<EffectTypeEntry> catalogue_;
    uint32_t next_id_ = 1;
    bool refuse_inserts_ = false;
    std::optional<std::string> chain_override_;
    std::optional<std::string> catalogue_override_;
    std::optional<int32_t> reported_chain_length_;
    std::vector<std::string> calls_;
    ReadCounts reads_;
};

// Float text for call lines and dumps: the shortest form that reads back the same.
std::string float_text(float value);

}  // namespace kelvane::devhost
