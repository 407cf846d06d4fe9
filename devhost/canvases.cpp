/*
 * Draws canvas widgets offscreen by running the owning plug-in's draw callback inside
 * render_canvas, and keeps each canvas's last image together with its owner. draw checks that the
 * widget is a shown canvas and that a GL context exists, sizes the canvas, and snapshots the GL
 * draw state around the callback so that a leftover GL error or changed state is reported as the
 * plug-in's fault. paint_shown collects the shown canvases of on-screen panels and dialogs and
 * draws each in turn. forget, count_owned_by and dump work on the stored images by owner.
 */
#include "devhost/canvases.h"

#include <cmath>
#include <cstdio>

#include "devhost/canvas_renderer.h"
#include "devhost/gl_context.h"
#include "devhost/gl_state_check.h"
#include "devhost/panel_registry.h"
#include "devhost/plugin.h"
#include "devhost/service_context.h"
#include "devhost/widget_tree.h"

namespace kelvane::devhost {

std::array<int, 2> Canvases::pixel_size(const Widget& canvas) const {
    if (canvas.layout_size) return *canvas.layout_size;
    const auto fallback = context_->canvas_defaults().size;
    auto pick = [](float v, int otherwise) {
        return v >= 1.0f && v <= kMaxCanvasSide ? static_cast<int>(std::lround(v)) : otherwise;
    };
    return {pick(canvas.width, fallback[0]), pick(canvas.height, fallback[1])};
}

std::optional<CanvasImage> Canvases::draw(WidgetHandle handle, std::string* error) {
    const Widget* w = context_->widgets().find(handle);
    if (!w || w->kind != WidgetKind::canvas) {
        if (error) *error = "widget " + std::to_string(handle) + " is not a canvas";
        return std::nullopt;
    }
    if (!context_->widget_shown(handle)) {
        if (error) *error = "canvas " + std::to_string(handle) + " is not shown";
        return std::nullopt;
    }
    GlContext* gl = context_->gl();
    if (!gl) {
        if (error) *error = "no GL context: " + context_->gl_error();
        return std::nullopt;
    }
    // The context is made current before anything below touches GL.
    gl->make_current();
    auto [width, height] = pixel_size(*w);
    CanvasDraw how{width, height, context_->canvas_defaults().clear};
    // Owner and callback are copied out of the widget so that nothing after the plug-in's
    // callback, which may change the tree, reads through w.
    Plugin* owner = w->owner;
    auto callback = w->on_draw;
    CanvasInfo info{handle, width, height};
    unsigned gl_error = 0;
    std::string baseline_error;
    std::vector<std::string> changes;
    auto image = render_canvas(
        how,
        [&] {
            if (!callback) return;
            // If the baseline cannot be bound, the callback is skipped and the error is kept for
            // after rendering.
            if (!baseline_.bind(how.width, how.height, &baseline_error)) return;
            // The state is read before and after the callback, and every difference becomes one
            // entry of changes.
            GlDrawState before = read_gl_draw_state();
            context_->call_plugin(*owner, "draw callback", [&] { callback.fn(&info, callback.user); });
            changes = describe_gl_changes(before, read_gl_draw_state());
        },
        &gl_error, error);
    // A failed baseline bind discards whatever render_canvas returned, so no image is stored.
    if (!baseline_error.empty()) {
        if (error) *error = baseline_error;
        return std::nullopt;
    }
    // A leftover GL error is reported against the owner, but the image is still stored and
    // returned.
    if (gl_error != 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%04x", gl_error);
        context_->fault(owner, "draw callback",
                        std::string("left GL error ") + hex + " on canvas " + std::to_string(handle));
    }
    if (!changes.empty()) {
        std::string list;
        // Entries are joined with ", ".
        for (const std::string& c : changes) list.append(list.empty() ? "" : ", ").append(c);
        context_->fault(owner, "draw callback",
                        "left the GL state changed on canvas " + std::to_string(handle) + ": " + list);
    }
    // Only a successful draw replaces the stored image; a failed one leaves the previous image in
    // place.
    if (image) images_[handle] = Painted{owner, *image};
    return image;
}

// Null for a canvas that has never been drawn successfully or whose owner was forgotten.
const CanvasImage* Canvases::last_image(WidgetHandle canvas) const {
    auto it = images_.find(canvas);
    return it == images_.end() ? nullptr : &it->second.image;
}

// Without a GL context nothing is painted and nothing is reported, unlike draw, which gives an
// error.
void Canvases::paint_shown() {
    if (!context_->gl()) return;
    const WidgetTree& widgets = context_->widgets();
    std::vector<WidgetHandle> canvases;
    auto collect = [&](WidgetHandle root) {
        for (WidgetHandle h : widgets.subtree(root)) {
            const Widget* w = widgets.find(h);
            if (w && w->kind == WidgetKind::canvas && w->on_draw && context_->widget_shown(h)) canvases.push_back(h);
        }
    };
    for (const Panel* p : context_->panels().panels()) {
        if (p->on_screen() && p->root) collect(p->root);
    }
    for (const Dialog* d : context_->panels().dialogs()) {
        if (d->on_screen() && d->root) collect(d->root);
    }
    // Each draw may change the tree; a canvas gone by its turn is skipped.
    for (WidgetHandle h : canvases) {
        // Errors are dropped here (a null error pointer); faults the callback caused are still
        // reported by draw.
        if (context_->widget_shown(h)) draw(h, nullptr);
    }
}

// This must run before the plug-in is destroyed, since dump dereferences each stored owner for its
// name.
void Canvases::forget(Plugin& plugin) {
    std::erase_if(images_, [&](const auto& entry) { return entry.second.owner == &plugin; });
}

size_t Canvases::count_owned_by(const Plugin* owner) const {
    size_t n = 0;
    for (const auto& [h, painted] : images_) {
        if (painted.owner == owner) ++n;
    }
    return n;
}

// One line per stored image, for example "canvas #7 last drawn 320x200 meter".
std::vector<std::string> Canvases::dump() const {
    std::vector<std::string> out;
    for (const auto& [h, painted] : images_) {
        out.push_back("canvas #" + std::to_string(h) + " last drawn " + std::to_string(painted.image.width) + "x" +
                      std::to_string(painted.image.height) + " " + painted.owner->name());
    }
    return out;
}

}  // namespace kelvane::devhost
