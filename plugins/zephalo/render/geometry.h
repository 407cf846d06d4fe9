#pragma once
#include <vector>

#include "zephalo/config/colors.h"
#include "zephalo/render/color_vertex.h"

namespace kelvane::plugin::zephalo {

// Triangle-list building blocks; each appends to `out`.

// Two triangles over the rectangle, one colour.
void emit_quad(std::vector<ColorVertex>& out, float x0, float y0, float x1, float y1, const Rgba& color);

// As emit_quad, with the y0 edge in `top` and the y1 edge in `bottom`.
void emit_gradient_quad(std::vector<ColorVertex>& out, float x0, float y0, float x1, float y1, const Rgba& top,
                        const Rgba& bottom);

// A quad of the given thickness centred on the segment; nothing for a segment
// shorter than 0.001.
void emit_segment(std::vector<ColorVertex>& out, float x0, float y0, float x1, float y1, float thickness,
                  const Rgba& color);

// A bar with rounded top corners (radius at most `corner_limit`) fading from
// `top_color` to `bottom_color`: 36 vertices, or a plain 6-vertex quad when the
// corners would be smaller than half a pixel.
void emit_rounded_bar(std::vector<ColorVertex>& out, float x, float top, float width, float bottom, float corner_limit,
                      const Rgba& top_color, const Rgba& bottom_color);

}  // namespace kelvane::plugin::zephalo
