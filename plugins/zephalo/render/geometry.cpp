#include "zephalo/render/geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kelvane::plugin::zephalo {
namespace {

void put(std::vector<ColorVertex>& out, float x, float y, const Rgba& c) {
    out.push_back({x, y, c.r, c.g, c.b, c.a});
}

struct UnitPoint {
    float c, s;
};

// The corner fans' five directions from angle `from`, in steps of a quarter of
// a right angle: fixed, so worked out once instead of for every bar.
std::array<UnitPoint, 5> fan_directions(float from) {
    constexpr float kStep = std::numbers::pi_v<float> / 2.0f / 4.0f;
    std::array<UnitPoint, 5> out{};
    for (int k = 0; k < 5; ++k) {
        const float a = from + static_cast<float>(k) * kStep;
        out[static_cast<size_t>(k)] = {std::cos(a), std::sin(a)};
    }
    return out;
}

// Four triangles fanning a quarter circle around the centre (angles counted
// counter-clockwise with y up, as the canvas's y grows downward).
void emit_corner(std::vector<ColorVertex>& out, float cx, float cy, float r, const std::array<UnitPoint, 5>& fan,
                 const Rgba& color) {
    for (size_t k = 0; k < 4; ++k) {
        put(out, cx, cy, color);
        put(out, cx + r * fan[k].c, cy - r * fan[k].s, color);
        put(out, cx + r * fan[k + 1].c, cy - r * fan[k + 1].s, color);
    }
}

}  // namespace

void emit_quad(std::vector<ColorVertex>& out, float x0, float y0, float x1, float y1, const Rgba& color) {
    emit_gradient_quad(out, x0, y0, x1, y1, color, color);
}

void emit_gradient_quad(std::vector<ColorVertex>& out, float x0, float y0, float x1, float y1, const Rgba& top,
                        const Rgba& bottom) {
    put(out, x0, y0, top);
    put(out, x1, y0, top);
    put(out, x0, y1, bottom);
    put(out, x1, y0, top);
    put(out, x1, y1, bottom);
    put(out, x0, y1, bottom);
}

void emit_segment(std::vector<ColorVertex>& out, float x0, float y0, float x1, float y1, float thickness,
                  const Rgba& color) {
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length < 0.001f) return;
    const float scale = thickness * 0.5f / length;
    const float nx = -dy * scale;
    const float ny = dx * scale;
    put(out, x0 + nx, y0 + ny, color);
    put(out, x0 - nx, y0 - ny, color);
    put(out, x1 + nx, y1 + ny, color);
    put(out, x0 - nx, y0 - ny, color);
    put(out, x1 - nx, y1 - ny, color);
    put(out, x1 + nx, y1 + ny, color);
}

void emit_rounded_bar(std::vector<ColorVertex>& out, float x, float top, float width, float bottom, float corner_limit,
                      const Rgba& top_color, const Rgba& bottom_color) {
    float r = std::min(width * 0.5f, corner_limit);
    const float h = bottom - top;
    if (2.0f * r > h) r = h * 0.5f;
    if (r < 0.5f) {
        emit_gradient_quad(out, x, top, x + width, bottom, top_color, bottom_color);
        return;
    }
    // The body starts below the corners, so its top takes the fade's colour there.
    const float g = h > 0.001f ? r / h : 0.0f;
    const Rgba mid = lerp_color(top_color, bottom_color, g);
    emit_gradient_quad(out, x, top + r, x + width, bottom, mid, bottom_color);
    emit_quad(out, x + r, top, x + width - r, top + r, top_color);
    static const std::array<UnitPoint, 5> left = fan_directions(std::numbers::pi_v<float> / 2.0f);
    static const std::array<UnitPoint, 5> right = fan_directions(0.0f);
    emit_corner(out, x + r, top + r, r, left, top_color);
    emit_corner(out, x + width - r, top + r, r, right, top_color);
}

}  // namespace kelvane::plugin::zephalo
