/*
 * Builds the panel footer, wires its buttons and sliders to PanelPlayback, and maps the transport
 * keys and the arrows onto the same actions. build() lays out three rows in order: the titles with
 * the status, the buttons with the time, then the seek and volume sliders. show() writes the
 * view's values into the widgets. The slider callbacks do nothing while `shared_.updating` is set.
 */
#include "rivulo/panel/transport_bar.h"

#include "plugin_support/panel/widget_styles.h"
#include "rivulo/panel/panel_layout.h"

namespace kelvane::plugin::rivulo {

namespace {

// Each entry names a PanelKey handled in transport_key; a press not in this table leaves
// transport_key false.
const KeyMap<PanelKey> kTransportKeys = {
    {{keys::kSpace}, PanelKey::play_pause}, {{keys::kN}, PanelKey::next},      {{keys::kP}, PanelKey::previous},
    {{keys::kS}, PanelKey::shuffle},        {{keys::kR}, PanelKey::repeat},    {{keys::kQ}, PanelKey::quality},
    {{keys::kM}, PanelKey::mute},           {{keys::kV}, PanelKey::paste_url},
};

// Up and Down always change the volume; Left and Right seek only while a backend is selected.
const KeyMap<PanelKey> kVolumeSeekKeys = {
    {{keys::kUp}, PanelKey::volume_up},
    {{keys::kDown}, PanelKey::volume_down},
    {{keys::kLeft}, PanelKey::seek_back},
    {{keys::kRight}, PanelKey::seek_forward},
};

}  // namespace

TransportBar::TransportBar(const Logger& log, PanelShared& shared, PanelPlayback& playback)
    : shared_(shared), playback_(playback), callbacks_(log.host(), log) {}

WidgetHandle TransportBar::build() {
    const HostApi& host = shared_.host();
    const WidgetHandle footer = host.create_column(panel_layout::kNarrowGap);
    build_title_row(footer);
    const WidgetHandle row = add_widget(host, footer, host.create_row(panel_layout::kNarrowGap));
    // Each button calls its PanelPlayback action through a member pointer, so the five buttons
    // share one builder.
    prev_ = build_button(row, "Prev", styles::kButtonSecondary, &PanelPlayback::previous);
    play_pause_ = build_button(row, "Play/Pause", styles::kButtonPrimary, &PanelPlayback::play_pause);
    next_ = build_button(row, "Next", styles::kButtonSecondary, &PanelPlayback::next);
    repeat_ = build_button(row, "Repeat", styles::kButtonSmall, &PanelPlayback::cycle_repeat);
    shuffle_ = build_button(row, "Shuffle", styles::kButtonSmall, &PanelPlayback::toggle_shuffle);
    add_widget(host, row, host.create_spacer());
    // The time shows the no-time text until show() writes one.
    time_label_ = add_widget(host, row, host.create_label(player_texts::kNoTime, styles::kLabelMuted));
    build_sliders(footer);
    return footer;
}

void TransportBar::build_title_row(WidgetHandle footer) {
    const HostApi& host = shared_.host();
    const WidgetHandle row = add_widget(host, footer, host.create_row(panel_layout::kWideGap));
    const WidgetHandle titles = add_widget(host, row, host.create_column(panel_layout::kTightGap));
    title_label_ = add_widget(host, titles, host.create_label(player_texts::kAppTitle, styles::kLabelTitle));
    subtitle_label_ = add_widget(host, titles, host.create_label(player_texts::kStartHint, styles::kLabelMuted));
    add_widget(host, row, host.create_spacer());
    status_label_ = add_widget(host, row, host.create_label(player_texts::kIdle, styles::kLabelMuted));
}

WidgetHandle TransportBar::build_button(WidgetHandle row, const char* text, int32_t style,
                                        void (PanelPlayback::*action)()) {
    const HostApi& host = shared_.host();
    const WidgetHandle button = add_widget(host, row, host.create_button(text, style));
    // The member pointer is called on playback_ at click time; the callback captures `this`, and
    // the table holding it is a member of this object.
    callbacks_.on_click(button, [this, action] { (playback_.*action)(); });
    return button;
}

void TransportBar::build_sliders(WidgetHandle footer) {
    const HostApi& host = shared_.host();
    const WidgetHandle row = add_widget(host, footer, host.create_row(panel_layout::kWideGap));
    // The seek slider starts at the minimum; show() sets its value and whether it is visible.
    seek_slider_ = add_widget(host, row,
                              host.create_slider(panel_layout::kSliderMin, panel_layout::kSliderMax,
                                                 panel_layout::kSliderMin, panel_layout::kSeekSliderStep));
    // This first text is replaced by show()'s volume_text.
    volume_label_ = add_widget(host, row, host.create_label("Vol 100%", styles::kLabelMuted));
    // The sized box gives the volume slider a fixed width and leaves its height free.
    const WidgetHandle volume_box =
        add_widget(host, row, host.create_sized_box(panel_layout::kVolumeBoxWidth, panel_layout::kFreeHeight));
    volume_slider_ = add_widget(host, volume_box,
                                host.create_slider(panel_layout::kSliderMin, panel_layout::kSliderMax,
                                                   playback_.current_volume(), panel_layout::kVolumeSliderStep));
    callbacks_.on_value(seek_slider_, [this](float value) {
        if (!shared_.updating) playback_.seek_slider_moved(value);
    });
    callbacks_.on_value(volume_slider_, [this](float value) {
        if (shared_.updating) return;
        // The slider sets the volume and then saves it as the master volume, the same two calls
        // the Up and Down arrows make.
        playback_.set_volume(value);
        playback_.save_master_volume();
    });
}

void TransportBar::show(const PlayerView& shown) {
    WidgetWriter& writer = shared_.writer();
    writer.text(title_label_, shown.title);
    writer.text(subtitle_label_, shown.subtitle);
    writer.text(status_label_, shown.status);
    writer.text(time_label_, shown.time);
    writer.value(seek_slider_, shown.seek);
    // The seek value is written even while the bar is hidden, so it is current when the bar shows
    // again.
    writer.visible(seek_slider_, shown.seek_shown);
    writer.text(volume_label_, shown.volume_text);
    writer.value(volume_slider_, shown.volume);
}

bool TransportBar::transport_key(const KeyPress& press) {
    const std::optional<PanelKey> key = kTransportKeys.find(press);
    if (!key) return false;
    switch (*key) {
        case PanelKey::play_pause:
            playback_.play_pause();
            break;
        case PanelKey::next:
            playback_.next();
            break;
        case PanelKey::previous:
            playback_.previous();
            break;
        case PanelKey::shuffle:
            playback_.toggle_shuffle();
            break;
        case PanelKey::repeat:
            playback_.cycle_repeat();
            break;
        case PanelKey::quality:
            playback_.cycle_quality();
            break;
        case PanelKey::mute:
            playback_.toggle_mute();
            break;
        case PanelKey::paste_url:
            playback_.paste_url();
            break;
        default:
            break;
    }
    // Every key found in the table counts as used, even one that no case handles.
    return true;
}

KeyOutcome TransportBar::volume_seek_key(const KeyPress& press) {
    const std::optional<PanelKey> key = kVolumeSeekKeys.find(press);
    if (!key) return KeyOutcome::left_to_host;
    if (*key == PanelKey::volume_up || *key == PanelKey::volume_down) {
        // Up adds kVolumeStep: from 0.50 the volume goes to 0.55, and Down takes it to 0.45. Any
        // bounding of the sum is left to set_volume.
        const float step = *key == PanelKey::volume_up ? kVolumeStep : -kVolumeStep;
        playback_.set_volume(playback_.current_volume() + step);
        playback_.save_master_volume();
        return KeyOutcome::used;
    }
    // Without a selected backend, Left and Right go to the host, while the volume keys above still
    // work.
    if (!playback_.backend_selected()) return KeyOutcome::left_to_host;
    // True seeks forward (Right) and false seeks back (Left).
    playback_.seek_step(*key == PanelKey::seek_forward);
    return KeyOutcome::used;
}

bool TransportBar::control_focused() const {
    // Only the buttons and sliders are checked; the labels are not.
    for (WidgetHandle w : {prev_, play_pause_, next_, repeat_, shuffle_, seek_slider_, volume_slider_}) {
        if (shared_.is_focused(w)) return true;
    }
    return false;
}

}  // namespace kelvane::plugin::rivulo
