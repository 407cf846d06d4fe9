/*
 * Turns the program's argument list into CliOptions, or into the error for the first argument it
 * cannot take. Flags set booleans; options with a value take it either after "=" in the same
 * argument or from the next argument, and numbers are range-checked as they are read. After the
 * loop, the combinations are checked, live mode gets a default frame rate, frame seconds are
 * derived from fps, and at least one plug-in is required unless help or version was asked.
 */
#include "devhost/cli/cli_args.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "devhost/base/text_quote.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {
namespace {

// The whole text must be the number: "12x" fails, and so does "+5", since from_chars takes no plus
// sign; out is left untouched on failure.
bool read_int(const std::string& s, int lo, int hi, int& out) {
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// strtod skips leading blanks and reads forms such as "inf", so the end check and isfinite leave
// only finite values from 0 to 10: "0.016" passes, "11" and "nan" fail.
bool read_seconds(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v) || v < 0.0 || v > 10.0) return false;
    out = v;
    return true;
}

}  // namespace

CliArgs parse_cli_args(const std::vector<std::string>& args) {
    CliOptions o;
    bool frame_time_given = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        bool inline_value = false;
        // Only "--" arguments are split, at the first '=': "--plugin=a=b.so" gives the value
        // "a=b.so".
        if (name.rfind("--", 0) == 0) {
            if (size_t eq = name.find('='); eq != std::string::npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
                inline_value = true;
            }
        }
        if (name == "--help" || name == "-h") {
            o.help = true;
            continue;
        }
        if (name == "--version") {
            o.version = true;
            continue;
        }
        if (name == "--echo-log") {
            o.echo_log = true;
            continue;
        }
        if (name == "--keep-going") {
            o.keep_going = true;
            continue;
        }
        if (name == "--echo") {
            o.echo = true;
            continue;
        }
        if (name == "--live") {
            o.live = true;
            continue;
        }
        if (name == "--realtime") {
            o.timing.realtime = true;
            continue;
        }
        if (name == "--gl-on-demand") {
            o.gl_on_demand = true;
            continue;
        }
        bool takes_value = name == "--plugin" || name == "--profile" || name == "--script" || name == "--frames" ||
                           name == "--frame-time" || name == "--fps" || name == "--capture";
        // The unknown argument is quoted as given, including any "=value".
        if (!takes_value) return {std::nullopt, "unknown option " + quote_text(args[i])};
        if (!inline_value) {
            // The next argument is taken whatever it looks like: "--profile --live" makes "--live"
            // the profile.
            if (i + 1 >= args.size()) return {std::nullopt, name + " needs a value"};
            value = args[++i];
        }
        // An empty value fails in both forms, "--plugin=" and "--plugin ''".
        if (value.empty()) return {std::nullopt, name + " needs a value"};
        // --plugin collects every path given; each other option keeps its last value.
        if (name == "--plugin") o.plugins.push_back(value);
        else if (name == "--profile") o.profile = value;
        else if (name == "--script") o.script = value;
        else if (name == "--frames" && !read_int(value, 0, 1000000, o.frames))
            return {std::nullopt, "--frames takes a whole number from 0 to 1000000, not \"" + value + "\""};
        else if (name == "--frame-time" && !read_seconds(value, o.timing.seconds))
            return {std::nullopt, "--frame-time takes seconds from 0 to 10, not \"" + value + "\""};
        else if (name == "--fps") {
            int fps = 0;
            if (!read_int(value, 1, 1000, fps))
                return {std::nullopt,
                        "--fps takes a whole number of frames a second from 1 to 1000, not \"" + value + "\""};
            o.timing.fps = fps;
        } else if (name == "--capture") {
            std::string error;
            o.capture = parse_capture_source(value, &error);
            if (!o.capture) return {std::nullopt, "--capture: " + error};
        }
        // Marked only after a valid value; a bad one has already returned.
        if (name == "--frame-time") frame_time_given = true;
    }
    // Checked after the loop, so the conflict is found whatever order the options came in.
    if (o.timing.fps > 0 && (o.timing.realtime || frame_time_given))
        return {std::nullopt, "--fps sets the frame time itself: give it without --frame-time and --realtime"};
    if (o.live && !o.script.empty())
        return {std::nullopt, "--live is for commands from standard input; a script runs its own frames"};
    // Live frames are paced to the real clock; 60 a second unless told otherwise.
    if (o.live && o.timing.fps <= 0 && !o.timing.realtime && !frame_time_given) o.timing.fps = 60;
    // fps decides the frame time: 60 gives 1 / 60, about 0.0167 seconds, replacing any earlier
    // value.
    if (o.timing.fps > 0) o.timing.seconds = 1.0 / o.timing.fps;
    // --help or --version alone needs no plug-in.
    if (!o.help && !o.version && o.plugins.empty()) return {std::nullopt, "no plug-in given (--plugin PATH)"};
    return {o, {}};
}

std::string version_text() {
    return std::string("kelvane-devhost ") + kDevhostVersion + " (plug-in API " + std::to_string(kPluginApiVersion) +
           ")";
}

}  // namespace kelvane::devhost
