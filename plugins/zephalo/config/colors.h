#pragma once
#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace kelvane::plugin::zephalo {

struct Rgba {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
};

// The mesh colours are opaque by definition: the alpha of their colour texts is dropped.
struct Rgb {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
};

struct GradientStop {
    float position = 0.0f;  // 0..1
    Rgba color;
};

// Sorted by position, ascending.
using Gradient = std::vector<GradientStop>;

// The terminal's 16 colours in their usual order; theme colours index it.
extern const std::array<Rgba, 16> ANSI_PALETTE;

// "#RGB" or "#RRGGBB" (longer texts keep the low 24 bits of their value);
// nothing for anything else. Alpha is always 1.
std::optional<Rgba> read_color(std::string_view text);
// read_color, opaque white for a text it does not take.
Rgba parse_color(std::string_view text);

Rgba lerp_color(const Rgba& a, const Rgba& b, float t);

// The colour at x along the gradient; opaque white for an empty gradient.
Rgba sample_gradient(const Gradient& stops, float x);

}  // namespace kelvane::plugin::zephalo
