/*
 * Picks a variant index for a quality policy. select_variant handles the audio policy and the two
 * height targets itself. When those find nothing, or the policy is another, it falls back to
 * automatic_choice. Each step explains itself through a Logger built around the caller's callback,
 * and is_playable gates every candidate.
 */
#include "rivulo/session/variant_selection.h"

#include <cstdlib>

#include "plugin_support/log_sinks.h"

namespace kelvane::plugin::rivulo {
namespace {

int32_t index_of(size_t i) {
    return static_cast<int32_t>(i);
}

// Order: the default when it is playable and has pictures, then the last playable variant with
// pictures, then the last playable one of any kind.
int32_t automatic_choice(const std::vector<StreamVariant>& variants, int32_t default_variant, const Logger& log) {
    if (default_variant >= 0 && static_cast<size_t>(default_variant) < variants.size()) {
        const StreamVariant& v = variants[static_cast<size_t>(default_variant)];
        if (is_playable(v) && !v.audio_only) {
            log.infof("Auto: using default variant %d [%s] (%dp)", default_variant, v.label.c_str(), v.height);
            return default_variant;
        }
    }
    // Counting i down from size() visits size-1 to 0 without wrapping the unsigned index, so the
    // last match in the list wins.
    for (size_t i = variants.size(); i-- > 0;) {
        const StreamVariant& v = variants[i];
        if (is_playable(v) && !v.audio_only) {
            log.infof("Auto: selected variant %d [%s] (%dp)", index_of(i), v.label.c_str(), v.height);
            return index_of(i);
        }
    }
    // Relaxed pass: audio-only variants are allowed too.
    for (size_t i = variants.size(); i-- > 0;) {
        const StreamVariant& v = variants[i];
        if (is_playable(v)) {
            log.infof("Auto (relaxed): selected variant %d [%s]", index_of(i), v.label.c_str());
            return index_of(i);
        }
    }
    return -1;
}

}  // namespace

bool is_playable(const StreamVariant& variant) {
    // A variant that needs two inputs is never playable, even when it has addresses.
    if (variant.needs_dual_input) return false;
    return !variant.manifest_url.empty() || !variant.url.empty() || !variant.fallback_url.empty();
}

int32_t select_variant(const std::vector<StreamVariant>& variants, int32_t default_variant, QualityPolicy policy,
                       const SelectionLog& log) {
    // An empty list answers -1 without logging anything.
    if (variants.empty()) return -1;
    // Lines are formatted into 1024 bytes, as all of the plug-in's.
    const Logger out(level_callback_sink(log), 1024);
    out.infof("Selecting variant for policy=%s (%zu candidates)", quality_policy_name(policy), variants.size());

    if (policy == QualityPolicy::audio) {
        for (size_t i = variants.size(); i-- > 0;) {
            const StreamVariant& v = variants[i];
            if (v.audio_only && is_playable(v)) {
                out.infof("Audio policy: selected variant %d [%s]", index_of(i), v.label.c_str());
                return index_of(i);
            }
        }
        out.warnf("No audio-only variant available, falling back to auto");
    } else if (policy == QualityPolicy::p1080 || policy == QualityPolicy::p720) {
        const int32_t target = quality_target_height(policy);
        int32_t best = -1;
        int64_t best_distance = 0;
        for (size_t i = 0; i < variants.size(); ++i) {
            const StreamVariant& v = variants[i];
            // A height of 0 or less is unknown and cannot be measured against the target.
            if (!is_playable(v) || v.audio_only || v.height <= 0) continue;
            // Subtracting in 64 bits keeps the difference from overflowing. Example: target 720
            // with heights 480, 720 and 1080 gives distances 240, 0 and 360, so index 1 is chosen.
            const int64_t distance = std::llabs(static_cast<int64_t>(target) - v.height);
            // Scanning forwards, "no farther" lets the later of two equals win.
            if (best < 0 || distance <= best_distance) {
                best = index_of(i);
                best_distance = distance;
            }
        }
        if (best >= 0) {
            const StreamVariant& v = variants[static_cast<size_t>(best)];
            out.infof("Height policy (%dp): selected variant %d [%s] (%dp, distance=%d)", target, best, v.label.c_str(),
                      v.height, static_cast<int>(best_distance));
            return best;
        }
        out.warnf("No height-bearing candidates for %dp, falling back to auto", target);
    }
    return automatic_choice(variants, default_variant, out);
}

}  // namespace kelvane::plugin::rivulo
