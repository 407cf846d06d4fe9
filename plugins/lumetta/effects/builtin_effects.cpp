#include "lumetta/effects/builtin_effects.h"

#include "lumetta/effects/effect_sources.h"
#include "lumetta/plugin/layer_name.h"

namespace kelvane::plugin::lumetta {

const BuiltinEffect builtin_effects[] = {
    {"CRT", kCrtSource, kLayerContent},
    {"Scanlines", kScanlinesSource, kLayerContent},
    {"Film Grain", kFilmGrainSource, kLayerContent},
    {"Pixelate", kPixelateSource, kLayerContent},
    {"Chromatic Aberration", kChromaticAberrationSource, kLayerContent},
    {"Glitch", kGlitchSource, kLayerContent},
    {"Matrix Rain", kMatrixRainSource, kLayerContent},
    {"Cursor Glow", kCursorGlowSource, kLayerCursor},
    {"Cursor Trail", kCursorTrailSource, kLayerCursor},
    {"Ambient Pulse", kAmbientPulseSource, kLayerBackground},
    {"Vignette", kVignetteSource, kLayerComposite},
    {"Ghosting", kGhostingSource, kLayerComposite},
    {"Scrollbar Glow", kScrollbarGlowSource, kLayerScrollbar},
    {"Scrollbar Pulse", kScrollbarPulseSource, kLayerScrollbar},
    {"Scrollbar Rainbow", kScrollbarRainbowSource, kLayerScrollbar},
};
const size_t builtin_effect_count = sizeof(builtin_effects) / sizeof(builtin_effects[0]);

const MultiPassEffect multi_pass_effects[] = {
    {"Bloom",
     kLayerContent,
     3,
     {kBloomBrightPassSource, kBloomBlurPassSource, kBloomCompositePassSource, nullptr},
     {0.5f, 0.5f, 1.0f, 0.0f}},
    {"Background Blur",
     kLayerBackground,
     3,
     {kBackgroundBlurDownsamplePassSource, kBackgroundBlurBlurPassSource, kBackgroundBlurBlendPassSource, nullptr},
     {0.5f, 0.5f, 1.0f, 0.0f}},
};
const size_t multi_pass_effect_count = sizeof(multi_pass_effects) / sizeof(multi_pass_effects[0]);

}  // namespace kelvane::plugin::lumetta
