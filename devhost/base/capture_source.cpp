/*
 * Parses the text form of a capture source into a CaptureSource and formats one back for display.
 * Parsing takes "silence" or "sine", then an optional frequency and an optional amplitude
 * separated by colons, and checks each piece with read_number. On failure it returns nothing and,
 * when the caller passed a string, stores the reason there.
 */
#include "devhost/base/capture_source.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace kelvane::devhost {
namespace {

// Half the capture rate, 24000 Hz; the parser rejects any sine frequency at or above it.
constexpr double kNyquist = kCaptureSampleRate / 2.0;

std::string number_text(double v) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// The whole piece must be the number: "12hz" fails on the trailing text, an empty piece fails
// outright, and "inf" or "nan", which from_chars accepts, fail the finiteness test.
bool read_number(std::string_view text, double& out) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

}  // namespace

std::optional<CaptureSource> parse_capture_source(std::string_view text, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<CaptureSource> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (text == "silence") return CaptureSource::silent();
    // "sine" must be the whole text or be followed by ':', so "sines" and "sine2" are rejected
    // here.
    if (text.substr(0, 4) != "sine" || (text.size() > 4 && text[4] != ':')) {
        return fail("a capture source is silence or sine[:HZ[:AMPLITUDE]], not \"" + std::string(text) + "\"");
    }
    CaptureSource source = CaptureSource::sine(1000.0);
    if (text.size() == 4) return source;
    // Text after "sine:"; for "sine:440:0.25", hz is "440" and the amplitude piece is "0.25",
    // while "sine:" leaves an empty hz that read_number refuses.
    std::string_view rest = text.substr(5);
    const size_t colon = rest.find(':');
    std::string_view hz = rest.substr(0, colon);
    if (!read_number(hz, source.frequency) || source.frequency <= 0.0 || source.frequency >= kNyquist) {
        return fail("the sine's frequency is a number of Hz above 0 and below 24000, not \"" + std::string(hz) + "\"");
    }
    // Without a second colon the default amplitude of 0.5 stays; "sine:440:" gives an empty
    // amplitude piece and fails.
    if (colon != std::string_view::npos) {
        std::string_view a = rest.substr(colon + 1);
        double amplitude = 0.0;
        if (!read_number(a, amplitude) || amplitude < 0.0 || amplitude > 1.0) {
            return fail("the sine's amplitude is a number from 0 to 1, not \"" + std::string(a) + "\"");
        }
        source.amplitude = static_cast<float>(amplitude);
    }
    return source;
}

std::string describe(const CaptureSource& source) {
    if (source.kind == CaptureSource::Kind::silence) return "silence";
    return "sine " + number_text(static_cast<double>(source.frequency)) + " Hz amplitude " +
           number_text(static_cast<double>(source.amplitude));
}

}  // namespace kelvane::devhost
