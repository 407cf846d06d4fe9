// The built-in effects on the cursor, the scrollbar, the background and the
// composited pane.
#include "lumetta/effects/effect_sources.h"

namespace kelvane::plugin::lumetta {

// Previous-frame luminance through smoothstep(0.05, 0.4) gives the trail: 0.4 or brighter yields
// the full u_trail_length, 0.7 by default. Colour shift 1 raises red by 30% and lowers blue by
// 20%. Where the cursor's alpha is 1 its own colour wins. Alpha is at least trail * 0.6, 0.42 at
// default.
const char* const kCursorTrailSource = R"glsl(
// Cursor Trail — Fading streak as the cursor moves.
// Uses u_prev_frame for temporal persistence.
// Default layer: cursor (2)
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_input;
uniform sampler2D u_prev_frame;

uniform float u_trail_length;       // @param min=0.1 max=0.95 default=0.7 step=0.05 label="Trail Length"
uniform float u_trail_color_shift;  // @param min=0.0 max=1.0 default=0.3 step=0.1 label="Color Shift"

void main() {
    vec4 cursor = texture(u_input, v_texcoord);
    vec4 prev = texture(u_prev_frame, v_texcoord);
    // A low threshold, so coloured text and cursors on dark backgrounds still leave a trail.
    float trail = smoothstep(0.05, 0.4, dot(prev.rgb, vec3(0.2126, 0.7152, 0.0722))) * u_trail_length;
    vec3 trail_colour = prev.rgb * vec3(1.0 + u_trail_color_shift * 0.3, 1.0, 1.0 - u_trail_color_shift * 0.2);
    frag_color = vec4(mix(trail_colour * trail, cursor.rgb, cursor.a), max(cursor.a, trail * 0.6));
}
)glsl";

// All three channels move together by sin(u_time * u_pulse_speed) * u_pulse_amount, within
// ±amount. At speed 0.5 one breath lasts 2π / 0.5, about 12.6 seconds. Neither alpha nor clamping
// is touched here.
const char* const kAmbientPulseSource = R"glsl(
// Ambient Pulse — Background gently breathes between brighter and darker.
// Default layer: background (0)
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_input;
uniform float u_time;

uniform float u_pulse_speed;   // @param min=0.1 max=2.0 default=0.5 step=0.1 label="Speed"
uniform float u_pulse_amount;  // @param min=0.0 max=0.2 default=0.05 step=0.01 label="Amount"

void main() {
    vec4 colour = texture(u_input, v_texcoord);
    colour.rgb += sin(u_time * u_pulse_speed) * u_pulse_amount;
    frag_color = colour;
}
)glsl";

const char* const kVignetteSource = R"glsl(
// Vignette — Darken the edges of the entire pane.
// Default layer: composite (-1)
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_input;

uniform float u_intensity;  // @param min=0.0 max=1.0 default=0.3 step=0.05 label="Intensity"
uniform float u_radius;     // @param min=0.1 max=2.0 default=0.8 step=0.05 label="Radius"
uniform float u_softness;   // @param min=0.1 max=1.0 default=0.4 step=0.05 label="Softness"

void main() {
    vec4 colour = texture(u_input, v_texcoord);
    float d = length(v_texcoord * 2.0 - 1.0);
    // 1 inside, falling to 0 towards the edge; smoothstep needs its edges in rising order.
    float v = 1.0 - smoothstep(u_radius - u_softness, u_radius, d);
    colour.rgb = mix(colour.rgb * (1.0 - u_intensity), colour.rgb, v);
    frag_color = colour;
}
)glsl";

// The ghost is the previous frame scaled by persistence. Green tint 1 cuts its red and blue to
// 70%. Each channel gains 0.8 of the ghost's excess over the current value: previous 1.0,
// persistence 0.7 and current 0.2 give 0.2 + 0.8 * 0.5 = 0.6. Alpha stays the current frame's.
const char* const kGhostingSource = R"glsl(
// Ghosting — Temporal phosphor persistence effect.
// Overwritten text lingers as a fading afterimage.
// Default layer: composite (-1)
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_input;
uniform sampler2D u_prev_frame;

uniform float u_persistence;  // @param min=0.0 max=0.95 default=0.7 step=0.05 label="Persistence"
uniform float u_color_decay;  // @param min=0.0 max=1.0 default=0.0 step=0.1 label="Green Tint"

void main() {
    vec4 current = texture(u_input, v_texcoord);
    vec4 prev = texture(u_prev_frame, v_texcoord);
    vec3 ghost = prev.rgb * u_persistence;
    ghost = mix(ghost, ghost * vec3(0.7, 1.0, 0.7), u_color_decay);
    // The ghost shows only where the previous frame was brighter; damped, so the
    // feedback through the previous frame does not build up.
    vec3 excess = max(ghost - current.rgb, vec3(0.0));
    frag_color = vec4(current.rgb + excess * 0.8, current.a);
}
)glsl";

// Transparent pixels pass unchanged, so only the thumb pulses. Brightness rises by
// 0..u_pulse_amount following sin * 0.5 + 0.5. Alpha is multiplied by the boost and capped at 1,
// so 0.3 becomes 0.75 at 2.5.
const char* const kScrollbarPulseSource = R"glsl(
// Scrollbar Pulse — Scrollbar thumb gently pulses in brightness.
// Default layer: scrollbar (3)
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_input;
uniform float u_time;

uniform float u_pulse_speed;   // @param min=0.2 max=4.0 default=1.0 step=0.1 label="Speed"
uniform float u_pulse_amount;  // @param min=0.0 max=0.5 default=0.15 step=0.02 label="Amount"
uniform float u_alpha_boost;   // @param min=1.0 max=4.0 default=2.5 step=0.25 label="Opacity Boost"

void main() {
    vec4 colour = texture(u_input, v_texcoord);
    if (colour.a < 0.01) {
        frag_color = colour;
        return;
    }
    colour.rgb += (sin(u_time * u_pulse_speed) * 0.5 + 0.5) * u_pulse_amount;
    colour.a = min(colour.a * u_alpha_boost, 1.0);
    frag_color = colour;
}
)glsl";

// Hue runs over half the colour wheel from one end of the pane to the other. It also advances
// u_cycle_speed turns per second, so one full cycle every 2 seconds at 0.5. Saturation 0 gives
// white, and blend 0.8 keeps 20% of the original colour. Alpha is boosted and capped at 1, as in
// Scrollbar Pulse.
const char* const kScrollbarRainbowSource = R"glsl(
// Scrollbar Rainbow — Scrollbar thumb cycles through rainbow colors.
// Default layer: scrollbar (3)
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_input;
uniform float u_time;

uniform float u_cycle_speed;  // @param min=0.1 max=3.0 default=0.5 step=0.1 label="Speed"
uniform float u_saturation;   // @param min=0.0 max=1.0 default=0.7 step=0.05 label="Saturation"
uniform float u_blend;        // @param min=0.0 max=1.0 default=0.8 step=0.05 label="Blend"
uniform float u_alpha_boost;  // @param min=1.0 max=4.0 default=2.5 step=0.25 label="Opacity Boost"

vec3 hsv2rgb(float h, float s, float v) {
    vec3 p = abs(fract(vec3(h) + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return v * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), s);
}

void main() {
    vec4 colour = texture(u_input, v_texcoord);
    if (colour.a < 0.01) {
        frag_color = colour;
        return;
    }
    // The hue varies along the bar and cycles with time; not weighted by
    // luminance, the bar being faint already.
    float hue = fract(v_texcoord.y * 0.5 + u_time * u_cycle_speed);
    colour.rgb = mix(colour.rgb, hsv2rgb(hue, u_saturation, 1.0), u_blend);
    colour.a = min(colour.a * u_alpha_boost, 1.0);
    frag_color = colour;
}
)glsl";

// First of the three Background Blur passes; its target is half the layer's size by the multi-pass
// table.
const char* const kBackgroundBlurDownsamplePassSource = R"glsl(
// Background Blur pass 0: Downsample to half resolution.
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_input;

void main() {
    // Bilinear sampling into the half-size target acts as a 2 x 2 box filter.
    frag_color = texture(u_input, v_texcoord);
}
)glsl";

// Uses the same 17 plus-shaped taps as the bloom blur, but divides by their total, 1.7726. A flat
// area of 0.5 therefore stays 0.5 rather than gaining. It runs at the half size of the previous
// pass.
const char* const kBackgroundBlurBlurPassSource = R"glsl(
// Background Blur pass 1: Gaussian blur at half res.
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_input;
uniform vec2 u_resolution;

void main() {
    vec2 texel = 1.0 / u_resolution;
    float w[5] = float[](0.2270, 0.1945, 0.1216, 0.0541, 0.0162);
    vec4 sum = texture(u_input, v_texcoord) * w[0];
    float total = w[0];
    for (int i = 1; i < 5; ++i) {
        vec2 dx = vec2(float(i) * texel.x, 0.0);
        vec2 dy = vec2(0.0, float(i) * texel.y);
        sum += w[i] * (texture(u_input, v_texcoord + dx) + texture(u_input, v_texcoord - dx) +
                       texture(u_input, v_texcoord + dy) + texture(u_input, v_texcoord - dy));
        total += 4.0 * w[i];
    }
    // Divided by the weights' sum, so a blurred background keeps its brightness.
    frag_color = sum / total;
}
)glsl";

// Full-size last pass: the half-size blurred texture is read at full-size coordinates and mixed
// with the untouched layer. Amount 0 leaves the background as it was, and 1 shows only the blur.
const char* const kBackgroundBlurBlendPassSource = R"glsl(
// Background Blur pass 2: Upsample and blend with the background before blurring.
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_input;
uniform sampler2D u_original;

uniform float u_blur_amount;  // @param min=0.0 max=1.0 default=0.7 step=0.05 label="Blur Amount"

void main() {
    frag_color = mix(texture(u_original, v_texcoord), texture(u_input, v_texcoord), u_blur_amount);
}
)glsl";

}  // namespace kelvane::plugin::lumetta
