#pragma once

namespace kelvane::plugin::zephalo {

// One vertex of the triangle list as it lies in the vertex buffer: position in
// canvas pixels (y grows downward) at offset 0, colour at offset 8.
struct ColorVertex {
    float x = 0.0f;
    float y = 0.0f;
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};
static_assert(sizeof(ColorVertex) == 24, "the vertex layout is fixed: 2 + 4 floats");

}  // namespace kelvane::plugin::zephalo
