/*
 * Parses "#RGB" and "#RRGGBB" colour texts into opaque Rgba values, holds the terminal's 16-colour
 * palette, and blends colours along a sorted gradient. read_color does the parsing and parse_color
 * falls back to opaque white; sample_gradient finds the pair of stops around x and mixes them with
 * lerp_color.
 */
#include "zephalo/config/colors.h"

#include <cstdint>
#include <limits>

#include "plugin_support/hex_digit.h"

namespace kelvane::plugin::zephalo {

const std::array<Rgba, 16> ANSI_PALETTE = {{
    {0.173f, 0.176f, 0.227f, 1.0f},
    {0.969f, 0.467f, 0.557f, 1.0f},
    {0.620f, 0.808f, 0.416f, 1.0f},
    {0.878f, 0.686f, 0.408f, 1.0f},
    {0.478f, 0.635f, 0.969f, 1.0f},
    {0.733f, 0.475f, 0.847f, 1.0f},
    {0.451f, 0.812f, 0.812f, 1.0f},
    {0.733f, 0.761f, 0.871f, 1.0f},
    {0.345f, 0.357f, 0.439f, 1.0f},
    {0.969f, 0.467f, 0.557f, 1.0f},
    {0.620f, 0.808f, 0.416f, 1.0f},
    {0.878f, 0.686f, 0.408f, 1.0f},
    {0.478f, 0.635f, 0.969f, 1.0f},
    {0.733f, 0.475f, 0.847f, 1.0f},
    {0.451f, 0.812f, 0.812f, 1.0f},
    {0.804f, 0.835f, 0.957f, 1.0f},
}};

namespace {

float channel(uint32_t value, int shift) {
    // Takes the byte at `shift` and maps 0..255 to 0..1; for example, 0x80 gives 128/255, about
    // 0.502.
    return static_cast<float>((value >> shift) & 0xFFu) / 255.0f;
}

}  // namespace

std::optional<Rgba> read_color(std::string_view text) {
    if (text.empty() || text.front() != '#') return std::nullopt;
    const std::string_view digits = text.substr(1);

    // Reads like strtoul: up to the first non-digit, saturating rather than wrapping,
    // so an over-long text still yields a colour instead of garbage.
    uint64_t value = 0;
    size_t read = 0;
    for (char c : digits) {
        const int d = hex_value(c);
        if (d < 0) break;
        value = value * 16 + static_cast<uint64_t>(d);
        if (value > std::numeric_limits<uint32_t>::max()) value = std::numeric_limits<uint32_t>::max();
        ++read;
    }
    if (read == 0) return std::nullopt;
    const auto v = static_cast<uint32_t>(value);

    // The form is chosen by the length of the whole text after '#', not by how many digits were
    // read.
    if (digits.size() == 3) {
        // Each nibble is doubled into a byte: 0xA * 17 = 170, so "#a00" gives r = 170/255.
        const auto expand = [](uint32_t nibble) { return static_cast<float>(nibble * 17) / 255.0f; };
        return Rgba{expand((v >> 8) & 0xFu), expand((v >> 4) & 0xFu), expand(v & 0xFu), 1.0f};
    }
    // Only the low 24 bits are read: "#11223344" gives channels 0x22, 0x33 and 0x44. Texts of four
    // or five characters fall through to nothing.
    if (digits.size() >= 6) return Rgba{channel(v, 16), channel(v, 8), channel(v, 0), 1.0f};
    return std::nullopt;
}

Rgba parse_color(std::string_view text) {
    return read_color(text).value_or(Rgba{});
}

// t is not clamped: 0 gives a, 1 gives b, and values outside 0..1 extrapolate.
Rgba lerp_color(const Rgba& a, const Rgba& b, float t) {
    const float u = 1.0f - t;
    return {u * a.r + t * b.r, u * a.g + t * b.g, u * a.b + t * b.b, u * a.a + t * b.a};
}

Rgba sample_gradient(const Gradient& stops, float x) {
    if (stops.empty()) return Rgba{};
    if (stops.size() == 1 || x <= stops.front().position) return stops.front().color;
    if (x >= stops.back().position) return stops.back().color;
    for (size_t i = 0; i + 1 < stops.size(); ++i) {
        const GradientStop& a = stops[i];
        const GradientStop& b = stops[i + 1];
        // The first pair that holds x wins. At a position shared by two stops, x gets the colour
        // of the earlier stop of the two.
        if (a.position <= x && x <= b.position) {
            const float span = b.position - a.position;
            // Stops at one position have zero span, and a's colour is taken rather than dividing
            // by zero.
            return lerp_color(a.color, b.color, span > 0.0f ? (x - a.position) / span : 0.0f);
        }
    }
    // This is reached only when no pair holds x, as with a NaN x.
    return stops.back().color;
}

}  // namespace kelvane::plugin::zephalo
