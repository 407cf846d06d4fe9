#include "lumetta/files/param_ranges.h"

#include <string_view>
#include <vector>

#include "lumetta/effects/builtin_effects.h"
#include "lumetta/files/host_files.h"

namespace kelvane::plugin::lumetta {
namespace {

// Every pass source of the built-in of that name; empty for other names.
std::vector<const char*> builtin_sources(const std::string& name) {
    for (size_t i = 0; i < builtin_effect_count; ++i) {
        if (name == builtin_effects[i].name) return {builtin_effects[i].source};
    }
    for (size_t i = 0; i < multi_pass_effect_count; ++i) {
        const MultiPassEffect& row = multi_pass_effects[i];
        if (name != row.name) continue;
        std::vector<const char*> sources;
        for (int32_t p = 0; p < row.pass_count && p < 4; ++p) {
            if (row.sources[p]) sources.push_back(row.sources[p]);
        }
        return sources;
    }
    return {};
}

void add_ranges(std::map<std::string, ParamRange>& ranges, std::string_view source, ParamForm form) {
    // A later annotation of a name replaces an earlier one.
    for (const ParamAnnotation& a : parse_param_annotations(source)) {
        if (a.form == form) ranges[a.name] = a.range;
    }
}

}  // namespace

std::map<std::string, ParamRange> slider_ranges(HostApi host, const EffectLibrary& library, uint32_t effect) {
    std::map<std::string, ParamRange> ranges;
    const EffectEntry* entry = find_effect(library, effect);
    if (entry && entry->builtin) {
        for (const char* source : builtin_sources(entry->name)) add_ranges(ranges, source, ParamForm::keyed);
        return ranges;
    }
    // The first external entry of the id: its file as it is now.
    for (const EffectEntry& e : library.effects) {
        if (e.id != effect || e.path.empty()) continue;
        std::string text = read_host_file(host, e.path);
        if (!text.empty()) add_ranges(ranges, text, ParamForm::positional);
        break;
    }
    return ranges;
}

}  // namespace kelvane::plugin::lumetta
