// The two glow effects, "Cursor Glow" and "Scrollbar Glow". A glow blurs a
// disc of up to 61 x 61 texels around every pixel, but their layers hold only
// a cursor or a scrollbar thumb: almost every disc is empty, and where one is
// not, only the few texels with something in them add to the sum. So two
// small passes first find where the layer holds anything, and the glow's own
// pass sums only the texels that can, and gives the rest of the pane its
// transparent black at once. The result is the full disc's, as the sum of
// each disc's weights still divides it.
//
// The first pass works on blocks of 16 x 16 texels (the pass is a 16th of
// the layer's size; the last block of a row or column also takes what is left
// over): it writes the corners of what is not transparent black in its block,
// as texel offsets within the block, or 255 when it holds nothing. The second
// pass, at the same size, joins the boxes of the blocks up to two away into
// one, each corner kept as its block's distance (0..4 for -2..2) times 32 plus
// the offset within that block (255: nothing; 254: a block it cannot tell,
// so the last pass must look everywhere). Every value is a whole number of
// 255ths, which an 8-bit target keeps exactly.
//
// The last pass looks up its block's box. When the disc around the pixel
// reaches past the two blocks (a radius over 32) it sums the whole disc as it
// always did. Samples beyond the layer's edge take the edge texel, so a box
// touching the edge counts for every offset past it. Every pixel runs the
// pass's straight-line code, so it holds no division; the sums are loops,
// which a pixel with nothing in reach leaves at once.
#include <array>
#include <cstddef>

#include "lumetta/effects/effect_sources.h"

namespace kelvane::plugin::lumetta {

const char* const kGlowExtentPassSource = R"glsl(
// Glow pass 0: the box of what each 16 x 16 block of the layer holds.
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_input;
uniform vec2 u_resolution;

void main() {
    ivec2 layer = textureSize(u_input, 0);
    ivec2 blocks = max(ivec2(u_resolution + 0.5), ivec2(1));
    ivec2 block = clamp(ivec2(v_texcoord * vec2(blocks)), ivec2(0), blocks - 1);
    ivec2 first = block * 16;
    ivec2 end = min(first + 16, layer);
    end.x = block.x == blocks.x - 1 ? layer.x : end.x;
    end.y = block.y == blocks.y - 1 ? layer.y : end.y;
    if (end.x - first.x > 32 || end.y - first.y > 32) {
        frag_color = vec4(254.0 / 255.0);
        return;
    }
    ivec2 low = ivec2(255);
    ivec2 high = ivec2(0);
    for (int y = first.y; y < end.y; ++y) {
        for (int x = first.x; x < end.x; ++x) {
            if (texelFetch(u_input, ivec2(x, y), 0) != vec4(0.0)) {
                low = min(low, ivec2(x, y) - first);
                high = max(high, ivec2(x, y) - first);
            }
        }
    }
    frag_color = vec4(vec2(low), vec2(high)) / 255.0;
}
)glsl";

const char* const kGlowReachPassSource = R"glsl(
// Glow pass 1: the box of what the blocks up to two away hold.
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_input;
uniform vec2 u_resolution;

const int kReach = 2;

void main() {
    ivec2 blocks = textureSize(u_input, 0);
    if (ivec2(u_resolution + 0.5) != blocks) {
        frag_color = vec4(254.0 / 255.0);
        return;
    }
    ivec2 block = clamp(ivec2(v_texcoord * vec2(blocks)), ivec2(0), blocks - 1);
    ivec2 low = ivec2(255);
    ivec2 high = ivec2(-1);
    bool unknown = false;
    for (int dy = -kReach; dy <= kReach; ++dy) {
        for (int dx = -kReach; dx <= kReach; ++dx) {
            ivec2 other = block + ivec2(dx, dy);
            if (any(lessThan(other, ivec2(0))) || any(greaterThanEqual(other, blocks))) {
                continue;
            }
            ivec4 box = ivec4(texelFetch(u_input, other, 0) * 255.0 + 0.5);
            unknown = unknown || box.x == 254;
            if (box.x >= 254) {
                continue;
            }
            ivec2 base = (ivec2(dx, dy) + kReach) * 32;
            low = min(low, base + box.xy);
            high = max(high, base + box.zw);
        }
    }
    frag_color = unknown     ? vec4(254.0 / 255.0)
                 : high.x < 0 ? vec4(1.0, 1.0, 0.0, 0.0)
                              : vec4(vec2(low), vec2(high)) / 255.0;
}
)glsl";

namespace {

// Texts joined at compile time, so a source built of parts is still constant
// program data, as every other source is.
template <size_t... Sizes>
constexpr std::array<char, (Sizes + ...) - sizeof...(Sizes) + 1> join_text(const char (&... parts)[Sizes]) {
    std::array<char, (Sizes + ...) - sizeof...(Sizes) + 1> out{};
    size_t at = 0;
    auto append = [&](const char* part, size_t size) {
        for (size_t i = 0; i + 1 < size; ++i) out[at++] = part[i];
    };
    (append(parts, Sizes), ...);
    return out;
}

// The glow blur of the last pass, the same text in both effects.
constexpr char kGlowBlur[] = R"glsl(
const int kReachTexels = 32;

// The weight of one offset of the disc of radius r; the centre counts with weight 1.
float disc_weight(vec2 offset, float r) {
    float d = length(offset);
    return (offset == vec2(0.0)) ? 1.0 : exp(-(d * d) / (r * r * 0.5));
}

// Every disc's weights summed, whatever the layer holds: row by row, each
// row's span growing towards the middle.
float disc_total(float r, int n) {
    float s = r * r * 0.5;
    float row = 1.0;
    float total = 0.0;
    int w = 0;
    for (int y = n; y >= 0; --y) {
        while (w < n && length(vec2(float(w + 1), float(y))) <= r) {
            ++w;
            row += 2.0 * exp(-float(w * w) / s);
        }
        total += (y == 0 ? 1.0 : 2.0) * exp(-float(y * y) / s) * row;
    }
    return total;
}

// The disc's offsets from `from` to `to`, each sampled; `total` is what
// the whole disc's weights add up to.
vec4 disc_blur(float r, ivec2 from, ivec2 to, float total) {
    vec4 sum = vec4(0.0);
    for (int y = from.y; y <= to.y; ++y) {
        for (int x = from.x; x <= to.x; ++x) {
            vec2 offset = vec2(float(x), float(y));
            if (length(offset) > r) {
                continue;
            }
            sum += disc_weight(offset, r) * texture(u_original, v_texcoord + offset / u_resolution);
        }
    }
    return sum / total;
}

// The whole disc, every offset sampled, its weights summed as it goes.
vec4 full_disc_blur(float r) {
    int n = int(r);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int y = -n; y <= n; ++y) {
        for (int x = -n; x <= n; ++x) {
            vec2 offset = vec2(float(x), float(y));
            if (length(offset) > r) {
                continue;
            }
            float w = disc_weight(offset, r);
            sum += w * texture(u_original, v_texcoord + offset / u_resolution);
            total += w;
        }
    }
    return sum / total;
}

// A normalised Gaussian disc of radius r, sampling only the offsets whose
// texel can hold anything.
vec4 glow_blur(float r) {
    int n = int(r);
    if (n < 1 || n > kReachTexels) {
        return full_disc_blur(r);
    }
    ivec2 layer = textureSize(u_original, 0);
    ivec2 blocks = textureSize(u_input, 0);
    ivec2 p = clamp(ivec2(v_texcoord * vec2(layer)), ivec2(0), layer - 1);
    ivec2 block = min(p >> 4, blocks - 1);
    ivec4 box = ivec4(texelFetch(u_input, block, 0) * 255.0 + 0.5);
    if (box.x == 255) {
        return vec4(0.0);
    }
    if (box.x == 254) {
        return full_disc_blur(r);
    }
    ivec4 low_high = (block.xyxy + (box >> 5) - 2) * 16 + (box & 31);
    ivec2 low = low_high.xy;
    ivec2 high = min(low_high.zw, layer - 1);
    ivec2 from = max(low - p, ivec2(-n));
    ivec2 to = min(high - p, ivec2(n));
    from.x = low.x == 0 ? -n : from.x;
    from.y = low.y == 0 ? -n : from.y;
    to.x = high.x == layer.x - 1 ? n : to.x;
    to.y = high.y == layer.y - 1 ? n : to.y;
    if (from.x > to.x || from.y > to.y) {
        return vec4(0.0);
    }
    return disc_blur(r, from, to, disc_total(r, n));
}
)glsl";

constexpr char kCursorGlowHead[] = R"glsl(
// Cursor Glow — Soft bloom halo around the cursor.
// Default layer: cursor (2)
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_original;  // the cursor layer
uniform sampler2D u_input;     // where it holds anything (the passes before)
uniform vec2 u_resolution;

uniform float u_glow_radius;     // @param min=1.0 max=30.0 default=10.0 step=1.0 label="Radius"
uniform float u_glow_intensity;  // @param min=0.0 max=2.0 default=0.8 step=0.1 label="Intensity"
)glsl";

constexpr char kCursorGlowMain[] = R"glsl(
void main() {
    vec4 cursor = texture(u_original, v_texcoord);
    vec4 glow = glow_blur(u_glow_radius);
    vec4 result = cursor + glow * u_glow_intensity;
    result.a = max(cursor.a, glow.a * u_glow_intensity);
    frag_color = result;
}
)glsl";

constexpr char kScrollbarGlowHead[] = R"glsl(
// Scrollbar Glow — Soft neon glow around the scrollbar thumb.
// Default layer: scrollbar (3)
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_original;  // the scrollbar layer
uniform sampler2D u_input;     // where it holds anything (the passes before)
uniform vec2 u_resolution;

uniform float u_glow_radius;     // @param min=1.0 max=20.0 default=6.0 step=1.0 label="Radius"
uniform float u_glow_intensity;  // @param min=0.0 max=2.0 default=0.6 step=0.1 label="Intensity"
uniform float u_glow_hue;        // @param min=0.0 max=1.0 default=0.55 step=0.05 label="Hue"
uniform float u_alpha_boost;     // @param min=1.0 max=4.0 default=2.5 step=0.25 label="Opacity Boost"

vec3 hsv2rgb(float h, float s, float v) {
    vec3 p = abs(fract(vec3(h) + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return v * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), s);
}
)glsl";

constexpr char kScrollbarGlowMain[] = R"glsl(
void main() {
    vec4 bar = texture(u_original, v_texcoord);
    vec4 glow = glow_blur(u_glow_radius);
    vec3 tint = hsv2rgb(u_glow_hue, 0.8, 1.0);
    vec3 rgb = bar.rgb + glow.rgb * tint * u_glow_intensity;
    // The host draws the scrollbar faintly: the bar and its glow are both amplified.
    float alpha = min(max(bar.a, glow.a * u_glow_intensity) * u_alpha_boost, 1.0);
    frag_color = vec4(rgb, alpha);
}
)glsl";

constexpr auto kCursorGlowText = join_text(kCursorGlowHead, kGlowBlur, kCursorGlowMain);
constexpr auto kScrollbarGlowText = join_text(kScrollbarGlowHead, kGlowBlur, kScrollbarGlowMain);

}  // namespace

const char* const kCursorGlowSource = kCursorGlowText.data();
const char* const kScrollbarGlowSource = kScrollbarGlowText.data();

const LeadingPasses kGlowLeadingPasses = {
    2,
    {kGlowExtentPassSource, kGlowReachPassSource},
    {0.0625f, 0.0625f},
};

}  // namespace kelvane::plugin::lumetta
