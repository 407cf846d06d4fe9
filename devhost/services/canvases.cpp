#include "devhost/services/canvases.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <utility>

#include "devhost/base/gl_context.h"
#include "devhost/base/plugin.h"
#include "devhost/services/canvas_renderer.h"
#include "devhost/services/gl_state_check.h"
#include "devhost/services/panel_registry.h"
#include "devhost/services/service_context.h"
#include "devhost/services/widget_tree.h"

namespace kelvane::devhost {

Canvases::~Canvases() {
    GlContext* gl = context_ ? context_->gl_if_made() : nullptr;
    if (gl && gl->make_current()) targets_.release();
}

std::array<int, 2> Canvases::pixel_size(const Widget& canvas) const {
    if (canvas.layout_size) return *canvas.layout_size;
    const auto fallback = context_->canvas_defaults().size;
    auto pick = [](float v, int otherwise) {
        return v >= 1.0f && v <= kMaxCanvasSide ? static_cast<int>(std::lround(v)) : otherwise;
    };
    return {pick(canvas.width, fallback[0]), pick(canvas.height, fallback[1])};
}

std::optional<CanvasImage> Canvases::draw(WidgetHandle handle, std::string* error) {
    if (const CanvasImage* image = paint(handle, error)) return *image;
    return std::nullopt;
}

const CanvasImage* Canvases::paint(WidgetHandle handle, std::string* error) {
    const Widget* w = context_->widgets().find(handle);
    if (!w || w->kind != WidgetKind::canvas) {
        if (error) *error = "widget " + std::to_string(handle) + " is not a canvas";
        return nullptr;
    }
    if (!context_->widget_shown(handle)) {
        if (error) *error = "canvas " + std::to_string(handle) + " is not shown";
        return nullptr;
    }
    GlContext* gl = context_->gl();
    if (!gl) {
        if (error) *error = "no GL context: " + context_->gl_error();
        return nullptr;
    }
    if (!gl->make_current()) {
        if (error) *error = "cannot make the GL context current";
        return nullptr;
    }
    auto [width, height] = pixel_size(*w);
    CanvasDraw how{width, height, context_->canvas_defaults().clear};
    Plugin* owner = w->owner;
    auto callback = w->on_draw;
    CanvasInfo info{handle, width, height};
    unsigned gl_error = 0;
    std::string baseline_error;
    std::vector<std::string> changes;
    const bool drawn = render_canvas_into(
        targets_, how,
        [&] {
            if (!callback) return;
            if (!baseline_.bind(how.width, how.height, &baseline_error)) return;
            GlDrawState before = read_gl_draw_state();
            context_->call_plugin(*owner, "draw callback", [&] { callback.fn(&info, callback.user); });
            changes = describe_gl_changes(before, read_gl_draw_state());
        },
        &gl_error, spare_, error);
    if (!baseline_error.empty()) {
        if (error) *error = baseline_error;
        return nullptr;
    }
    if (gl_error != 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%04x", gl_error);
        context_->fault(owner, "draw callback",
                        std::string("left GL error ") + hex + " on canvas " + std::to_string(handle));
    }
    if (!changes.empty()) {
        std::string list;
        for (const std::string& c : changes) list.append(list.empty() ? "" : ", ").append(c);
        context_->fault(owner, "draw callback",
                        "left the GL state changed on canvas " + std::to_string(handle) + ": " + list);
    }
    if (!drawn) return nullptr;
    Painted& painted = images_[handle];
    painted.owner = owner;
    std::swap(painted.image, spare_);
    return &painted.image;
}

const CanvasImage* Canvases::last_image(WidgetHandle canvas) const {
    auto it = images_.find(canvas);
    return it == images_.end() ? nullptr : &it->second.image;
}

namespace {

// Where a shown canvas comes in the order frames paint in: panels by id, then
// dialogs by id, and inside one the tree's order (parents first, children in
// their order), as a walk of the shown trees would meet them.
struct PaintOrder {
    int surface_kind = 0;  // 0 panel, 1 dialog
    int32_t surface_id = 0;
    std::vector<size_t> path;  // child positions from the root down
    WidgetHandle canvas = 0;

    bool operator<(const PaintOrder& o) const {
        return std::tie(surface_kind, surface_id, path) < std::tie(o.surface_kind, o.surface_id, o.path);
    }
};

PaintOrder paint_order(const WidgetTree& widgets, const PanelRegistry& panels, WidgetHandle canvas) {
    PaintOrder order;
    order.canvas = canvas;
    WidgetHandle at = canvas;
    for (const Widget* w = widgets.find(canvas); w && w->parent != 0; w = widgets.find(w->parent)) {
        const Widget* parent = widgets.find(w->parent);
        if (!parent) break;
        const auto& c = parent->children;
        order.path.push_back(static_cast<size_t>(std::find(c.begin(), c.end(), w->handle) - c.begin()));
        at = parent->handle;
    }
    std::reverse(order.path.begin(), order.path.end());
    if (const Panel* p = panels.panel_showing(at)) {
        order.surface_id = p->id;
    } else if (const Dialog* d = panels.dialog_showing(at)) {
        order.surface_kind = 1;
        order.surface_id = d->id;
    }
    return order;
}

}  // namespace

void Canvases::paint_shown() {
    const WidgetTree& widgets = context_->widgets();
    // Only canvases are looked at, however many other widgets the panels hold.
    std::vector<PaintOrder> due;
    for (WidgetHandle h : widgets.canvases()) {
        const Widget* w = widgets.find(h);
        if (w && w->on_draw && context_->widget_shown(h)) due.push_back(PaintOrder{0, 0, {}, h});
    }
    // Asked only once something is to be drawn: a frame with nothing shown
    // makes no context.
    if (due.empty() || !context_->gl()) return;
    if (due.size() > 1) {
        for (PaintOrder& o : due) o = paint_order(widgets, context_->panels(), o.canvas);
        std::sort(due.begin(), due.end());
    }
    // Each draw may change the tree; a canvas gone by its turn is skipped.
    for (const PaintOrder& o : due) {
        if (context_->widget_shown(o.canvas)) (void)paint(o.canvas, nullptr);
    }
}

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

std::vector<std::string> Canvases::dump() const {
    std::vector<std::string> out;
    for (const auto& [h, painted] : images_) {
        out.push_back("canvas #" + std::to_string(h) + " last drawn " + std::to_string(painted.image.width) + "x" +
                      std::to_string(painted.image.height) + " " + painted.owner->name());
    }
    return out;
}

}  // namespace kelvane::devhost
