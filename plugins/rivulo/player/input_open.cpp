#include "rivulo/player/input_open.h"

#include "rivulo/player/diagnostics.h"

namespace kelvane::plugin::rivulo {
namespace {

// The streams to decode, the others discarded; false (the error filled)
// when nothing can play. Sound alone plays on the audio clock, but only
// where it can be heard.
bool setup_streams(MediaInput& input, const InputOpenSettings& settings, OpenedInput& out) {
    const bool video = input.setup_video();
    out.audio = input.setup_audio(settings.audio_rate, settings.audio_channels);
    if (!video && (!out.audio || !settings.audio_output)) {
        player_diag("No usable video stream found");
        if (!input.holds_audio_or_video()) out.error.kind = MediaOpenFailure::no_streams;
        else if (out.audio) out.error.kind = MediaOpenFailure::no_audio_output;
        else out.error.kind = MediaOpenFailure::unplayable;
        return false;
    }
    if (!video && !input.unread_video().empty()) {
        player_diag("Video stream not readable (%s), playing audio only", input.unread_video().c_str());
    } else if (!video) {
        player_diag("No video stream, playing audio only");
    }
    input.discard_unused();
    return true;
}

}  // namespace

OpenedInput open_input(const InputOpenSettings& settings, const std::atomic<bool>& cancel) {
    OpenedInput out;
    auto input = std::make_unique<MediaInput>();
    input->watch(&cancel, std::chrono::steady_clock::now() + settings.limit);
    bool ok = input->open(settings.request);
    if (ok) ok = input->probe(settings.request);
    if (ok) ok = setup_streams(*input, settings, out);
    // The flag belongs to the job, which goes once this returns.
    input->stop_watching();
    if (!ok) {
        if (out.error.kind == MediaOpenFailure::none) out.error = input->open_error();
        out.audio = false;
        input->close();
        return out;
    }
    out.input = std::move(input);
    return out;
}

}  // namespace kelvane::plugin::rivulo
