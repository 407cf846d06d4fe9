#pragma once
// The panel's now-playing page: the media canvas, drawn with the panel's own
// quad renderer (the video frame while the session has one, else the
// source's colour with the cover on it), and the media state line under it.
#include <cstdint>

#include "plugin_support/logger.h"
#include "plugin_support/panel/callback_table.h"
#include "rivulo/panel/panel_playback.h"
#include "rivulo/panel/panel_renderer.h"
#include "rivulo/panel/panel_shared.h"

namespace kelvane::plugin::rivulo {

class MediaArea {
public:
    MediaArea(const Logger& log, PanelShared& shared, PanelPlayback& playback);
    MediaArea(const MediaArea&) = delete;
    MediaArea& operator=(const MediaArea&) = delete;

    // The page, appended to the pages' stack, with the canvas' draw callback.
    WidgetHandle build_page(WidgetHandle stack);
    void show(const PlayerView& shown);
    void draw(const CanvasInfo& info);

    // Deletes the renderer's GL objects (in the context that made them).
    void release() { renderer_.release(); }
    // The host replaced the context: the renderer's names mean nothing any more.
    void forget_gl_objects() { renderer_.forget_gl_objects(); }

    const PanelRenderer& renderer() const { return renderer_; }
    WidgetHandle canvas() const { return canvas_; }

private:
    void draw_cover(int32_t width, int32_t height);

    PanelShared& shared_;
    PanelPlayback& playback_;
    CallbackTable callbacks_;
    PanelRenderer renderer_;
    WidgetHandle page_ = 0;
    WidgetHandle canvas_ = 0;
    WidgetHandle state_label_ = 0;
};

}  // namespace kelvane::plugin::rivulo
