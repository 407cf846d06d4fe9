/*
 * Wraps the host table's media entries as inline methods on HostWidgetEntries: audio streams and
 * capture, media volume, pane effects, tool windows and the audio effect chain. HostApi takes its
 * whole interface from this class. Every method passes its arguments unchanged through one of the
 * null-testing helpers of HostEntries. Object-creating calls fall back to an id that means none:
 * kNoObject for streams, captures and effects, and kNoId for windows. Callers therefore compare
 * against those constants rather than testing the host first.
 */
#pragma once
// HostApi, fourth layer: audio streams and capture, media volume, pane
// effects, tool windows and the audio effect chain. The audio stream write
// accepts calls from any thread.

#include "plugin_support/host_widget_entries.h"

namespace kelvane {

class HostMediaEntries : public HostWidgetEntries {
public:
    using HostWidgetEntries::HostWidgetEntries;

    // Audio playback streams.
    [[nodiscard]] uint32_t audio_stream_create(int32_t kind) const {  // 75
        // Gives kNoObject (0) when the entry is absent; check for it before starting or writing
        // the stream.
        return call_or(&KelvaneHostTable::audio_stream_create, kNoObject, kind);
    }
    bool audio_stream_destroy(uint32_t stream) const {  // 76
        return call_void(&KelvaneHostTable::audio_stream_destroy, stream);
    }
    // Start, pause and stop each return true only in the sense that the host was called.
    bool audio_stream_start(uint32_t stream) const {  // 77
        return call_void(&KelvaneHostTable::audio_stream_start, stream);
    }
    bool audio_stream_pause(uint32_t stream) const {  // 78
        return call_void(&KelvaneHostTable::audio_stream_pause, stream);
    }
    bool audio_stream_stop(uint32_t stream) const {  // 79
        return call_void(&KelvaneHostTable::audio_stream_stop, stream);
    }
    [[nodiscard]] std::optional<int32_t> audio_stream_write(uint32_t stream, const float* samples,
                                                            int32_t count) const {  // 80
        // `count` passes through unchanged. Nothing means the entry is absent; otherwise the
        // host's int32 result is returned as a value.
        return call_optional(&KelvaneHostTable::audio_stream_write, stream, samples, count);
    }
    bool audio_stream_set_volume(uint32_t stream, float volume) const {  // 81
        return call_void(&KelvaneHostTable::audio_stream_set_volume, stream, volume);
    }
    [[nodiscard]] std::optional<double> audio_stream_get_position(uint32_t stream) const {  // 83
        // Gives nothing when the entry is absent, so a missing position is not mistaken for 0.0.
        return call_optional(&KelvaneHostTable::audio_stream_get_position, stream);
    }
    bool audio_stream_set_metadata(uint32_t stream, const char* title, const char* artist, const char* album,
                                   double duration_s, double position_s, int32_t playing, int32_t can_pause,
                                   int32_t can_seek, int32_t can_next, int32_t can_previous) const {  // 84
        // All ten values after the stream go through in the order given, and the int32 flags are
        // passed exactly as the caller wrote them.
        return call_void(&KelvaneHostTable::audio_stream_set_metadata, stream, title, artist, album, duration_s,
                         position_s, playing, can_pause, can_seek, can_next, can_previous);
    }
    bool audio_stream_flush(uint32_t stream) const {  // 85
        return call_void(&KelvaneHostTable::audio_stream_flush, stream);
    }
    [[nodiscard]] std::optional<int32_t> get_audio_output_format(int32_t* sample_rate, int32_t* channels) const {  // 86
        // sample_rate and channels are written only by the host. With the entry absent they keep
        // their prior values, so initialise them.
        return call_optional(&KelvaneHostTable::get_audio_output_format, sample_rate, channels);
    }

    // Audio capture.
    [[nodiscard]] uint32_t audio_capture_open() const {
        // Gives kNoObject when the host offers no capture entry.
        return call_or(&KelvaneHostTable::audio_capture_open, kNoObject);
    }                                                   // 87
    bool audio_capture_close(uint32_t capture) const {  // 88
        return call_void(&KelvaneHostTable::audio_capture_close, capture);
    }
    bool audio_capture_start(uint32_t capture) const {  // 89
        return call_void(&KelvaneHostTable::audio_capture_start, capture);
    }
    bool audio_capture_stop(uint32_t capture) const {  // 90
        return call_void(&KelvaneHostTable::audio_capture_stop, capture);
    }
    [[nodiscard]] std::optional<int64_t> audio_capture_read(uint32_t capture, float* buffer,
                                                            uint64_t capacity) const {  // 91
        // capacity is unsigned 64-bit and the result signed 64-bit; both pass through as the table
        // declares them.
        return call_optional(&KelvaneHostTable::audio_capture_read, capture, buffer, capacity);
    }

    // Media volume.
    [[nodiscard]] std::optional<float> get_media_volume() const {
        // Gives nothing rather than a volume when the host lacks the entry.
        return call_optional(&KelvaneHostTable::get_media_volume);
    }                                                                                                             // 173
    // volume passes unchanged; false means the entry was absent.
    bool set_media_volume(float volume) const { return call_void(&KelvaneHostTable::set_media_volume, volume); }  // 174

    // Pane effects.
    [[nodiscard]] uint32_t create_effect(const char* name, int32_t pass_count, const char* const* sources,
                                         const float* pass_scales) const {  // 104
        // name, pass_count, sources and pass_scales go to the host as given. Gives kNoObject when
        // the entry is absent.
        return call_or(&KelvaneHostTable::create_effect, kNoObject, name, pass_count, sources, pass_scales);
    }
    bool destroy_effect(uint32_t effect) const { return call_void(&KelvaneHostTable::destroy_effect, effect); }  // 105
    [[nodiscard]] std::optional<int32_t> update_effect_source(uint32_t effect, int32_t pass,
                                                              const char* source) const {  // 106
        return call_optional(&KelvaneHostTable::update_effect_source, effect, pass, source);
    }
    [[nodiscard]] std::optional<std::string> get_effect_error(uint32_t effect) const {  // 107
        // The host's error text is copied before returning. A null text from the host gives
        // nothing, as does an absent entry.
        return call_text(&KelvaneHostTable::get_effect_error, effect);
    }
    bool attach_effect(uint32_t effect, int32_t pane, int32_t layer, int32_t reserved) const {  // 108
        // `reserved` is forwarded exactly as the caller passes it.
        return call_void(&KelvaneHostTable::attach_effect, effect, pane, layer, reserved);
    }
    bool detach_effect(uint32_t effect, int32_t pane, int32_t layer) const {  // 109
        return call_void(&KelvaneHostTable::detach_effect, effect, pane, layer);
    }
    bool set_effect_param(uint32_t effect, const char* uniform_name, float value) const {  // 110
        return call_void(&KelvaneHostTable::set_effect_param, effect, uniform_name, value);
    }
    [[nodiscard]] std::optional<std::string> get_effect_params(uint32_t effect) const {  // 115
        return call_text(&KelvaneHostTable::get_effect_params, effect);
    }

    // Tool windows.
    bool destroy_window(int32_t window_id) const {  // 59
        return call_void(&KelvaneHostTable::destroy_window, window_id);
    }
    [[nodiscard]] int32_t create_window(const char* title, int32_t width, int32_t height, int32_t flags) const {  // 60
        // Falls back to kNoId (-1), not 0, since window ids use -1 for none.
        return call_or(&KelvaneHostTable::create_window, kNoId, title, width, height, flags);
    }
    bool window_add_label(int32_t window_id, const char* text) const {  // 120
        return call_void(&KelvaneHostTable::window_add_label, window_id, text);
    }
    bool window_add_separator(int32_t window_id) const {  // 121
        return call_void(&KelvaneHostTable::window_add_separator, window_id);
    }
    bool window_add_slider(int32_t window_id, const char* key, const char* label, float value, float min, float max,
                           float step) const {  // 122
        // True means only that the host was called; the slider's key, label and range go through
        // unchecked.
        return call_void(&KelvaneHostTable::window_add_slider, window_id, key, label, value, min, max, step);
    }
    bool set_window_change_callback(int32_t window_id, WindowChangeCallback callback, void* user) const {  // 124
        return call_void(&KelvaneHostTable::set_window_change_callback, window_id, callback, user);
    }
    bool show_window(int32_t window_id) const { return call_void(&KelvaneHostTable::show_window, window_id); }  // 125

    // Audio effect chain.
    [[nodiscard]] std::optional<int32_t> dsp_get_chain(char* buffer, int32_t length) const {  // 190
        // buffer and length pass straight through. Nothing means the entry is absent and buffer
        // was not touched.
        return call_optional(&KelvaneHostTable::dsp_get_chain, buffer, length);
    }
    [[nodiscard]] std::optional<int32_t> dsp_get_effect_types(char* buffer, int32_t length) const {  // 191
        return call_optional(&KelvaneHostTable::dsp_get_effect_types, buffer, length);
    }
    [[nodiscard]] std::optional<int32_t> dsp_insert_effect(const char* bus, const char* type_id,
                                                           int32_t position) const {  // 192
        return call_optional(&KelvaneHostTable::dsp_insert_effect, bus, type_id, position);
    }
    bool dsp_remove_effect(uint32_t effect_id) const {  // 193
        // The effect id goes through unchecked; false only says the host lacks dsp_remove_effect.
        return call_void(&KelvaneHostTable::dsp_remove_effect, effect_id);
    }
    bool dsp_move_effect(uint32_t effect_id, int32_t new_index) const {  // 194
        return call_void(&KelvaneHostTable::dsp_move_effect, effect_id, new_index);
    }
    bool dsp_set_enabled(uint32_t effect_id, int32_t enabled) const {  // 195
        return call_void(&KelvaneHostTable::dsp_set_enabled, effect_id, enabled);
    }
    bool dsp_set_param(uint32_t effect_id, const char* param, float value) const {  // 197
        return call_void(&KelvaneHostTable::dsp_set_param, effect_id, param, value);
    }
    bool dsp_get_meter(const char* bus, float* left, float* right, float* aux1, float* aux2) const {  // 198
        // The four meter outputs are written only when the entry exists. A false return means they
        // keep their prior values.
        return call_void(&KelvaneHostTable::dsp_get_meter, bus, left, right, aux1, aux2);
    }
};

}  // namespace kelvane
