// The built-in effects that work on the terminal text.
#include "lumetta/effects/effect_sources.h"

namespace kelvane::plugin::lumetta {

// Barrel distortion maps c in -1..1 to c + c * offset², where offset is the other axis's distance
// times curvature. At the corner c = (1, 1) with curvature 0.03, c becomes 1.0009, uv passes 1,
// and the pixel goes black. Red and blue are read u_aberration pixels right and left. Scanlines
// repeat every 2 rows, and strength 0.2 darkens the darkest row to 0.8. Flicker scales brightness
// by 1 ± u_flicker. The last factor, 1 - |v|² * 0.15, leaves corners at 0.7. Alpha comes from the
// undistorted-colour centre sample.
const char* const kCrtSource = R"glsl(
// CRT — Full retro CRT emulation on text content.
// Default layer: content (1)
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_input;
uniform vec2 u_resolution;
uniform float u_time;

uniform float u_curvature;          // @param min=0.0 max=0.1 default=0.03 step=0.005 label="Curvature"
uniform float u_scanline_strength;  // @param min=0.0 max=0.5 default=0.2 step=0.02 label="Scanlines"
uniform float u_aberration;         // @param min=0.0 max=5.0 default=1.5 step=0.5 label="Aberration"
uniform float u_brightness;         // @param min=0.8 max=1.5 default=1.05 step=0.05 label="Brightness"
uniform float u_flicker;            // @param min=0.0 max=0.05 default=0.01 step=0.005 label="Flicker"

void main() {
    // Barrel distortion: each axis bends by the other axis's distance from the centre.
    vec2 c = v_texcoord * 2.0 - 1.0;
    vec2 offset = abs(c.yx) * u_curvature;
    c = c + c * offset * offset;
    vec2 uv = c * 0.5 + 0.5;
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) {
        frag_color = vec4(0.0);
        return;
    }

    vec2 d = vec2(u_aberration / u_resolution.x, 0.0);
    vec4 centre = texture(u_input, uv);
    vec3 colour = vec3(texture(u_input, uv + d).r, centre.g, texture(u_input, uv - d).b);

    float s = sin(uv.y * u_resolution.y * 3.14159) * 0.5 + 0.5;
    colour *= mix(1.0, s, u_scanline_strength);

    // Phosphor triads across each pixel.
    float px = fract(uv.x * u_resolution.x);
    colour += 0.03 * vec3(smoothstep(0.0, 0.33, px) - smoothstep(0.33, 0.66, px),
                          smoothstep(0.33, 0.66, px) - smoothstep(0.66, 1.0, px),
                          smoothstep(0.66, 1.0, px));

    colour *= u_brightness * (1.0 + sin(u_time * 60.0) * u_flicker);

    vec2 v = uv * 2.0 - 1.0;
    colour *= 1.0 - dot(v, v) * 0.15;

    frag_color = vec4(colour, centre.a);
}
)glsl";

// One light-dark cycle spans 2 * u_line_width pixel rows, so width 1 alternates single rows. The
// darkest row is scaled by 1 - u_line_opacity, 0.85 at the default. Alpha passes through
// untouched.
const char* const kScanlinesSource = R"glsl(
// Scanlines — Darken alternating pixel rows on text content.
// Default layer: content (1)
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_input;
uniform vec2 u_resolution;

uniform float u_line_opacity;  // @param min=0.0 max=0.5 default=0.15 step=0.01 label="Line Opacity"
uniform float u_line_width;    // @param min=0.5 max=4.0 default=1.0 step=0.5 label="Line Width"

void main() {
    vec4 colour = texture(u_input, v_texcoord);
    float y = v_texcoord.y * u_resolution.y;
    float s = sin(y * 3.14159 / u_line_width) * 0.5 + 0.5;
    colour.rgb *= mix(1.0, s, u_line_opacity);
    frag_color = colour;
}
)glsl";

// The alpha test keeps transparent pixels exactly as they were, so grain never fills empty space.
// The sin hash takes the pixel position divided by u_grain_size, shifted by fract(u_time * 7) so
// the pattern changes over time. noise - 0.5 lies in -0.5..0.5, so at intensity 0.08 each channel
// moves by at most ±0.04.
const char* const kFilmGrainSource = R"glsl(
// Film Grain — Animated noise overlay on text content.
// Default layer: content (1)
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_input;
uniform vec2 u_resolution;
uniform float u_time;

uniform float u_grain_intensity;  // @param min=0.0 max=0.3 default=0.08 step=0.01 label="Grain"
uniform float u_grain_size;       // @param min=0.5 max=3.0 default=1.0 step=0.5 label="Size"

void main() {
    vec4 colour = texture(u_input, v_texcoord);
    // Grain only where there is content.
    if (colour.a < 0.01) {
        frag_color = colour;
        return;
    }
    vec2 g = v_texcoord * u_resolution / u_grain_size;
    float noise = fract(sin(dot(g + fract(u_time * 7.0), vec2(12.9898, 78.233))) * 43758.5453);
    colour.rgb += (noise - 0.5) * u_grain_intensity;
    frag_color = colour;
}
)glsl";

// Each output pixel reads the centre of its block. With an 800-pixel width and size 4 there are
// 200 blocks. Texcoord 0.01 falls in block 2 and reads 2.5 / 200 = 0.0125, the middle of pixels
// 8..11. Size 1 gives one block per pixel, so the image is unchanged.
const char* const kPixelateSource = R"glsl(
// Pixelate — Block downsample text for a low-res display look.
// Default layer: content (1)
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_input;
uniform vec2 u_resolution;

uniform float u_pixel_size;  // @param min=1.0 max=20.0 default=4.0 step=1.0 label="Pixel Size"

void main() {
    // The centre of each block, so a block of one pixel is that pixel exactly.
    vec2 blocks = u_resolution / u_pixel_size;
    frag_color = texture(u_input, (floor(v_texcoord * blocks) + 0.5) / blocks);
}
)glsl";

// Red is read u_aberration pixels to the right and blue the same distance to the left; green and
// alpha come from the pixel itself. On an 800-pixel width the default 2 pixels is an offset of
// 0.0025.
const char* const kChromaticAberrationSource = R"glsl(
// Chromatic Aberration — RGB channel offset on text.
// Default layer: content (1)
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_input;
uniform vec2 u_resolution;

uniform float u_aberration;  // @param min=0.0 max=10.0 default=2.0 step=0.5 label="Aberration"

void main() {
    vec2 d = vec2(u_aberration / u_resolution.x, 0.0);
    vec4 centre = texture(u_input, v_texcoord);
    frag_color = vec4(texture(u_input, v_texcoord + d).r, centre.g, texture(u_input, v_texcoord - d).b, centre.a);
}
)glsl";

// Time is cut into slots of 1 / u_frequency seconds, 0.125 s at the default. A slot glitches when
// its hash exceeds 1 - intensity * 0.3, which is 0.91 at 0.3; intensity 0 never glitches, since
// fract stays below 1. In a glitching slot each strip of u_block_size rows shifts sideways by up
// to ±0.05 * intensity of the width. Its red and blue split by 0.003 * intensity, and strips whose
// hash is over 0.85 are inverted by intensity * 0.5.
const char* const kGlitchSource = R"glsl(
// Glitch — Random horizontal slice displacement with color channel separation.
// Default layer: content (1)
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_input;
uniform vec2 u_resolution;
uniform float u_time;

uniform float u_intensity;   // @param min=0.0 max=1.0 default=0.3 step=0.05 label="Intensity"
uniform float u_block_size;  // @param min=2.0 max=50.0 default=10.0 step=1.0 label="Block Size"
uniform float u_frequency;   // @param min=0.5 max=20.0 default=8.0 step=0.5 label="Frequency"

float hash(float n) {
    return fract(sin(n) * 43758.5453);
}

void main() {
    vec4 colour = texture(u_input, v_texcoord);
    float burst = floor(u_time * u_frequency);
    // A burst is active during this time slot.
    if (hash(burst) > 1.0 - u_intensity * 0.3) {
        float strip = floor(v_texcoord.y * u_resolution.y / u_block_size);
        float h = hash(strip + burst * 100.0);
        vec2 uv = v_texcoord;
        uv.x += (h - 0.5) * u_intensity * 0.1;
        vec2 shift = vec2(0.003 * u_intensity, 0.0);
        vec4 mid = texture(u_input, uv);
        colour = vec4(texture(u_input, uv + shift).r, mid.g, texture(u_input, uv - shift).b, mid.a);
        if (h > 0.85) {
            colour.rgb = mix(colour.rgb, 1.0 - colour.rgb, u_intensity * 0.5);
        }
    }
    frag_color = colour;
}
)glsl";

// A column rains only when its hash is at most u_rain_density. Its head moves (0.5 + hash) *
// u_rain_speed cells per second and wraps after rows + trail cells, so the trail clears the pane
// before restarting. A cell at distance dist behind the head fades as (1 - dist / trail)²; with
// trail 20, dist 10 gives 0.25. The head cell is near-white. Raising alpha to the rain's strength
// makes rain show over transparent cells.
const char* const kMatrixRainSource = R"glsl(
// Matrix Rain — Procedural falling green characters over terminal content.
// Default layer: content (1)
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_input;
uniform vec2 u_resolution;
uniform vec2 u_cell_size;
uniform float u_time;

uniform float u_rain_density;  // @param min=0.0 max=1.0 default=0.3 step=0.05 label="Density"
uniform float u_rain_speed;    // @param min=0.5 max=5.0 default=1.5 step=0.1 label="Speed"
uniform float u_rain_opacity;  // @param min=0.0 max=0.5 default=0.2 step=0.02 label="Opacity"
uniform float u_trail_length;  // @param min=5.0 max=40.0 default=20.0 step=1.0 label="Trail Length"

float hash2(vec2 p) {
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

// A 5 x 7 block pattern inside a cell.
float glyph(vec2 cell_uv, float id) {
    return step(0.45, hash2(floor(cell_uv * vec2(5.0, 7.0)) + id * 100.0));
}

void main() {
    vec4 colour = texture(u_input, v_texcoord);
    vec2 pixel = v_texcoord * u_resolution;
    vec2 cell = floor(pixel / u_cell_size);
    vec2 cell_uv = fract(pixel / u_cell_size);
    float rows = u_resolution.y / u_cell_size.y;

    float column = hash2(vec2(cell.x, 0.0));
    if (column > u_rain_density) {
        frag_color = colour;
        return;
    }

    float speed = (0.5 + column) * u_rain_speed;
    float head = mod(u_time * speed + column * rows, rows + u_trail_length);
    float dist = head - cell.y;
    if (dist < 0.0 || dist > u_trail_length) {
        frag_color = colour;
        return;
    }

    float fade = 1.0 - dist / u_trail_length;
    fade *= fade;
    // Glyphs change four times a second.
    float id = hash2(cell + floor(u_time * 4.0));
    float g = glyph(cell_uv, id);

    vec3 rain = mix(vec3(0.0, 0.4, 0.0), vec3(0.6, 1.0, 0.6), fade);
    if (dist < 1.0) {
        rain = vec3(0.8, 1.0, 0.8);
    }
    float r = g * fade * u_rain_opacity;
    colour.rgb = mix(colour.rgb, rain, r);
    colour.a = max(colour.a, r);
    frag_color = colour;
}
)glsl";

// The luminance uses the Rec. 709 weights. k = max(0, lum - threshold) / lum scales the colour so
// its luminance drops by the threshold: lum 0.8 with threshold 0.5 gives k = 0.375. Anything at or
// under the threshold, alpha included, becomes 0. The 0.001 floor keeps black from dividing by
// zero.
const char* const kBloomBrightPassSource = R"glsl(
// Bloom pass 0: Bright extract — threshold by luminance.
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_input;

uniform float u_threshold;  // @param min=0.1 max=1.0 default=0.5 step=0.05 label="Threshold"

void main() {
    vec4 colour = texture(u_input, v_texcoord);
    float lum = dot(colour.rgb, vec3(0.2126, 0.7152, 0.0722));
    float k = max(0.0, lum - u_threshold) / max(lum, 0.001);
    frag_color = vec4(colour.rgb * k, colour.a * k);
}
)glsl";

// Seventeen taps form a plus shape, the centre and four taps along each arm. The diagonals are
// never sampled, so the spread follows the axes. Each step is one texel of u_resolution, whatever
// size the pass's target has.
const char* const kBloomBlurPassSource = R"glsl(
// Bloom pass 1: Gaussian blur at half resolution, horizontal and vertical taps in one pass.
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_input;
uniform vec2 u_resolution;

void main() {
    vec2 texel = 1.0 / u_resolution;
    float w[5] = float[](0.2270, 0.1945, 0.1216, 0.0541, 0.0162);
    vec4 sum = texture(u_input, v_texcoord) * w[0];
    for (int i = 1; i < 5; ++i) {
        vec2 dx = vec2(float(i) * texel.x, 0.0);
        vec2 dy = vec2(0.0, float(i) * texel.y);
        sum += w[i] * (texture(u_input, v_texcoord + dx) + texture(u_input, v_texcoord - dx) +
                       texture(u_input, v_texcoord + dy) + texture(u_input, v_texcoord - dy));
    }
    // Not normalised: the weights add up to 1.7726, a gain the bloom strength scales.
    frag_color = sum;
}
)glsl";

// Only colour is added. Alpha stays the original's, so the bloom never spreads coverage into
// transparent areas, and sums over 1 are left unclamped here. Strength 0 returns the original
// layer unchanged.
const char* const kBloomCompositePassSource = R"glsl(
// Bloom pass 2: Composite — the blurred bright areas added to the original layer.
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_input;
uniform sampler2D u_original;

uniform float u_bloom_strength;  // @param min=0.0 max=2.0 default=0.6 step=0.05 label="Bloom Strength"

void main() {
    vec4 original = texture(u_original, v_texcoord);
    vec4 bloom = texture(u_input, v_texcoord);
    frag_color = vec4(original.rgb + bloom.rgb * u_bloom_strength, original.a);
}
)glsl";

}  // namespace kelvane::plugin::lumetta
