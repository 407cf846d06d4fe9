#pragma once
// GLSL fragment sources of the built-in effects, handed to the host as they
// stand. Each begins with an empty line and comments naming the effect, then
// "#version 330 core", `v_texcoord` in and `frag_color` out, the host's
// uniforms it reads and its tunable floats, each with a trailing
// "// @param min= max= default= step= label=" comment the host reads for the
// start value and the slider.

#include "lumetta/effects/builtin_effects.h"

namespace kelvane::plugin::lumetta {

// Content layer (the terminal text).
extern const char* const kCrtSource;
extern const char* const kScanlinesSource;
extern const char* const kFilmGrainSource;
extern const char* const kPixelateSource;
extern const char* const kChromaticAberrationSource;
extern const char* const kGlitchSource;
extern const char* const kMatrixRainSource;
extern const char* const kBloomBrightPassSource;
extern const char* const kBloomBlurPassSource;
extern const char* const kBloomCompositePassSource;

// Cursor, scrollbar, background and the composited pane.
extern const char* const kCursorGlowSource;
extern const char* const kCursorTrailSource;
extern const char* const kAmbientPulseSource;
extern const char* const kVignetteSource;
extern const char* const kGhostingSource;
extern const char* const kScrollbarGlowSource;
extern const char* const kScrollbarPulseSource;
extern const char* const kScrollbarRainbowSource;
extern const char* const kBackgroundBlurDownsamplePassSource;
extern const char* const kBackgroundBlurBlurPassSource;
extern const char* const kBackgroundBlurBlendPassSource;

// What both glows run before their own pass: where the layer holds anything.
extern const char* const kGlowExtentPassSource;
extern const char* const kGlowReachPassSource;
extern const LeadingPasses kGlowLeadingPasses;

}  // namespace kelvane::plugin::lumetta
