#include "rivulo/session/variant_selection.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace kelvane::plugin::rivulo {
namespace {

void say(const SelectionLog& log, int32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));

void say(const SelectionLog& log, int32_t level, const char* format, ...) {
    if (!log) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log(level, text);
}

int32_t index_of(size_t i) {
    return static_cast<int32_t>(i);
}

int32_t automatic_choice(const std::vector<StreamVariant>& variants, int32_t default_variant, const SelectionLog& log) {
    if (default_variant >= 0 && static_cast<size_t>(default_variant) < variants.size()) {
        const StreamVariant& v = variants[static_cast<size_t>(default_variant)];
        if (is_playable(v) && !v.audio_only) {
            say(log, 0, "Auto: using default variant %d [%s] (%dp)", default_variant, v.label.c_str(), v.height);
            return default_variant;
        }
    }
    for (size_t i = variants.size(); i-- > 0;) {
        const StreamVariant& v = variants[i];
        if (is_playable(v) && !v.audio_only) {
            say(log, 0, "Auto: selected variant %d [%s] (%dp)", index_of(i), v.label.c_str(), v.height);
            return index_of(i);
        }
    }
    for (size_t i = variants.size(); i-- > 0;) {
        const StreamVariant& v = variants[i];
        if (is_playable(v)) {
            say(log, 0, "Auto (relaxed): selected variant %d [%s]", index_of(i), v.label.c_str());
            return index_of(i);
        }
    }
    return -1;
}

}  // namespace

bool is_playable(const StreamVariant& variant) {
    if (variant.needs_dual_input) return false;
    return !variant.manifest_url.empty() || !variant.url.empty() || !variant.fallback_url.empty();
}

int32_t select_variant(const std::vector<StreamVariant>& variants, int32_t default_variant, QualityPolicy policy,
                       const SelectionLog& log) {
    if (variants.empty()) return -1;
    say(log, 0, "Selecting variant for policy=%s (%zu candidates)", quality_policy_name(policy), variants.size());

    if (policy == QualityPolicy::audio) {
        for (size_t i = variants.size(); i-- > 0;) {
            const StreamVariant& v = variants[i];
            if (v.audio_only && is_playable(v)) {
                say(log, 0, "Audio policy: selected variant %d [%s]", index_of(i), v.label.c_str());
                return index_of(i);
            }
        }
        say(log, 1, "No audio-only variant available, falling back to auto");
    } else if (policy == QualityPolicy::p1080 || policy == QualityPolicy::p720) {
        const int32_t target = quality_target_height(policy);
        int32_t best = -1;
        int64_t best_distance = 0;
        for (size_t i = 0; i < variants.size(); ++i) {
            const StreamVariant& v = variants[i];
            if (!is_playable(v) || v.audio_only || v.height <= 0) continue;
            const int64_t distance = std::llabs(static_cast<int64_t>(target) - v.height);
            // Scanning forwards, "no farther" lets the later of two equals win.
            if (best < 0 || distance <= best_distance) {
                best = index_of(i);
                best_distance = distance;
            }
        }
        if (best >= 0) {
            const StreamVariant& v = variants[static_cast<size_t>(best)];
            say(log, 0, "Height policy (%dp): selected variant %d [%s] (%dp, distance=%d)", target, best,
                v.label.c_str(), v.height, static_cast<int>(best_distance));
            return best;
        }
        say(log, 1, "No height-bearing candidates for %dp, falling back to auto", target);
    }
    return automatic_choice(variants, default_variant, log);
}

}  // namespace kelvane::plugin::rivulo
