/*
 * Defines the constant tables of built-in effects that the header declares. Each single-pass row
 * pairs a name with one shader source and the layer it attaches on. Only the two glows point at
 * the shared leading passes. Each multi-pass row lists its pass sources with the scale of each
 * pass's target.
 */
#include "lumetta/effects/builtin_effects.h"

#include "lumetta/effects/effect_sources.h"
#include "lumetta/effects/layer_name.h"

namespace kelvane::plugin::lumetta {

// Fifteen rows; their order here is the order the entries appear in.
const BuiltinEffect builtin_effects[] = {
    {"CRT", kCrtSource, kLayerContent, nullptr},
    {"Scanlines", kScanlinesSource, kLayerContent, nullptr},
    {"Film Grain", kFilmGrainSource, kLayerContent, nullptr},
    {"Pixelate", kPixelateSource, kLayerContent, nullptr},
    {"Chromatic Aberration", kChromaticAberrationSource, kLayerContent, nullptr},
    {"Glitch", kGlitchSource, kLayerContent, nullptr},
    {"Matrix Rain", kMatrixRainSource, kLayerContent, nullptr},
    {"Cursor Glow", kCursorGlowSource, kLayerCursor, &kGlowLeadingPasses},
    {"Cursor Trail", kCursorTrailSource, kLayerCursor, nullptr},
    {"Ambient Pulse", kAmbientPulseSource, kLayerBackground, nullptr},
    {"Vignette", kVignetteSource, kLayerComposite, nullptr},
    {"Ghosting", kGhostingSource, kLayerComposite, nullptr},
    {"Scrollbar Glow", kScrollbarGlowSource, kLayerScrollbar, &kGlowLeadingPasses},
    {"Scrollbar Pulse", kScrollbarPulseSource, kLayerScrollbar, nullptr},
    {"Scrollbar Rainbow", kScrollbarRainbowSource, kLayerScrollbar, nullptr},
};
// Taken from the array's own size, so adding or removing a row needs no other change; 15 here.
const size_t builtin_effect_count = sizeof(builtin_effects) / sizeof(builtin_effects[0]);

// Both run three passes at scales 0.5, 0.5 and 1.0: two at half the layer's size, the last at full
// size. The unused fourth slot is null with scale 0.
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
// Likewise taken from the array's size; 2 here.
const size_t multi_pass_effect_count = sizeof(multi_pass_effects) / sizeof(multi_pass_effects[0]);

}  // namespace kelvane::plugin::lumetta
