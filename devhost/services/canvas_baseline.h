#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace kelvane::devhost {

// The one texel of the stand-in's own texture (RGBA).
constexpr std::array<uint8_t, 4> kBaselineTexel{255, 0, 255, 128};

// What the stand-in has bound while a canvas draw callback runs, as a
// terminal drawing its own interface would: its own program, vertex array,
// array buffer and texture (on unit 0, the active unit), blending on with
// (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA) and
// GL_FUNC_ADD, the scissor test on over the canvas, the viewport over the
// canvas, depth test and face culling off. None of it is GL's default, so a
// draw that resets state instead of restoring it is caught.
//
// `glDrawArrays(GL_TRIANGLES, 0, 3)` with exactly this state covers the
// canvas with kBaselineTexel, blended: its one triangle is wound clockwise and
// lies on the far plane, so face culling or a depth test left on hides it.
class CanvasBaseline {
public:
    // Makes the objects in the current context on first use, then binds all of it.
    [[nodiscard]] bool bind(int width, int height, std::string* error);
    // The context they lived in was replaced: they are gone with it.
    void context_lost() { program_ = vertex_array_ = buffer_ = texture_ = 0; }

private:
    [[nodiscard]] bool make(std::string* error);

    uint32_t program_ = 0, vertex_array_ = 0, buffer_ = 0, texture_ = 0;
};

}  // namespace kelvane::devhost
