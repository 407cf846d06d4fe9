/*
 * Draws the now-playing canvas and keeps the page's visibility and state line in step with the
 * view. Each draw first lets the playback follow whichever player runs. Then, inside a GL state
 * guard, it shows the session's current video frame when one has pixels and the video surface is
 * ready. Otherwise it fills the canvas with a colour chosen by source label and puts the cached
 * cover on it. Covers are fetched lazily: an absent URL is requested from the loader and marked
 * pending, and only a loaded image is uploaded as a texture and drawn.
 */
#include "rivulo/panel/media_area.h"

#include <algorithm>

#include "plugin_support/gl_state_guard.h"
#include "plugin_support/panel/widget_styles.h"
#include "rivulo/artwork/artwork_cache.h"
#include "rivulo/artwork/artwork_loader.h"
#include "rivulo/panel/panel_layout.h"
#include "rivulo/session/playback_session.h"

namespace kelvane::plugin::rivulo {

namespace {

// The cover's side as a share of the canvas' shorter edge.
constexpr float kArtworkShare = 0.72f;

// The known source labels each get a fixed background colour; any other label, including an empty
// one, gets the last.
uint32_t source_colour(const std::string& source) {
    if (source == "Spotify") return 0x1A3A2AFFu;
    if (source == "YouTube") return 0x3A1A1AFFu;
    if (source == "Twitch") return 0x2A1A3AFFu;
    if (source == "SoundCloud") return 0x3A2A1AFFu;
    return 0x2A2A3AFFu;
}

}  // namespace

MediaArea::MediaArea(const Logger& log, PanelShared& shared, PanelPlayback& playback)
    : shared_(shared), playback_(playback), callbacks_(log.host(), log) {
    // Without GL loaded in the hooks, draw returns before any GL call.
    renderer_.set_gl_available(shared_.hooks.gl_loaded);
}

WidgetHandle MediaArea::build_page(WidgetHandle stack) {
    const HostApi& host = shared_.host();
    page_ = add_widget(host, stack, host.create_column(panel_layout::kWideGap));
    canvas_ = add_widget(host, page_, host.create_canvas(panel_layout::kCanvasSide, panel_layout::kCanvasSide));
    state_label_ = add_widget(host, page_, host.create_label(player_texts::kNoMedia, styles::kLabelMuted));
    callbacks_.on_draw(canvas_, [this](const CanvasInfo& info) { draw(info); });
    return page_;
}

void MediaArea::show(const PlayerView& shown) {
    WidgetWriter& writer = shared_.writer();
    writer.visible(page_, shown.page == PanelPage::now_playing);
    writer.text(state_label_, shown.media_state);
}

void MediaArea::draw(const CanvasInfo& info) {
    // Runs before the GL check, so the active player is still followed when nothing can be drawn.
    playback_.follow_running_player();
    if (!renderer_.gl_available()) return;
    GlStateGuard guard;
    const bool video_ready = renderer_.ensure_video_surface();
    const int32_t width = info.width;
    const int32_t height = info.height;
    // A zero or negative size draws nothing, after the guard and surface are already set up.
    if (width < 1 || height < 1) return;

    PlaybackSession* session = shared_.services.session;
    if (session != nullptr && video_ready) {
        const VideoFrame* frame = session->video_frame();
        // A missing frame or one without pixels falls through to the cover.
        if (frame != nullptr && !frame->pixels.empty()) {
            renderer_.draw_video_frame(*frame, session->video_frame_counter(), width, height);
            return;
        }
    }
    draw_cover(width, height);
}

void MediaArea::draw_cover(int32_t width, int32_t height) {
    const NowPlaying np = playback_.now_playing();
    renderer_.fill_rect(0, 0, static_cast<float>(width), static_cast<float>(height), source_colour(np.source_label),
                        width, height);
    ArtworkCache* cache = shared_.services.artwork_cache;
    if (np.artwork_url.empty() || cache == nullptr) return;
    switch (cache->state_of(np.artwork_url)) {
        case ArtworkState::absent:
            // Only a request the loader accepts marks the URL pending, so a refused request is
            // asked again on the next draw.
            if (ArtworkLoader* loader = shared_.services.artwork_loader;
                loader != nullptr && loader->request(np.artwork_url)) {
                cache->mark_pending(np.artwork_url);
            }
            break;
        case ArtworkState::loaded:
            if (const ArtworkImage* image = cache->find_image(np.artwork_url)) {
                renderer_.ensure_texture(np.artwork_url, image->pixels.data(), image->width, image->height);
                const float w = static_cast<float>(width);
                const float h = static_cast<float>(height);
                // For example, a 400x300 canvas gives a side of 300 * 0.72 = 216, placed at
                // ((400-216)/2, (300-216)/2) = (92, 42), centred.
                const float side = std::min(w, h) * kArtworkShare;
                renderer_.draw_texture(np.artwork_url, (w - side) * 0.5f, (h - side) * 0.5f, side, side, width, height);
            }
            break;
        case ArtworkState::pending:
        // A pending cover waits for the loader, and a failed one keeps only the colour fill;
        // neither is requested again from here.
        case ArtworkState::failed:
            break;
    }
}

}  // namespace kelvane::plugin::rivulo
