#pragma once
// Finds the external program yt-dlp once, at plug-in start, and proves that
// it starts by running it with "--version". Places are searched in a fixed
// order (configured path, a path fixed at build time, the plug-in's own
// folder, the search path) and the first hit is probed. A configured path
// that cannot be used (not a text, missing, a folder, no program, or a
// program that fails its probe) is ignored alike: the other places are
// searched as without it, and the configured path's problem is kept.
#include <cstdint>
#include <string>
#include <string_view>

#include "kelvane/plugin_api.h"

namespace kelvane::plugin::rivulo {

enum class YtDlpSource : int32_t { none = 0, config = 1, compile_time = 2, bundled = 3, path = 4 };

struct YtDlpDiscovery {
    bool found = false;   // located and the version probe succeeded
    std::string path;     // the located program (also when the probe failed)
    std::string version;  // the probe's output, trimmed (when found)
    std::string message;  // why not found (empty when found)
    YtDlpSource source = YtDlpSource::none;
    double probe_ms = 0;  // duration of the probe on the monotonic clock
    // Why the program located did not answer its probe (empty otherwise).
    std::string probe_error;
    // Why the configured "yt_dlp_path" was not used (empty when unset or
    // used). The fields above are then those of what was found elsewhere,
    // or of the configured program when nothing was.
    std::string config_problem;
};

struct YtDlpProbeResult {
    bool ok = false;         // exited with code 0
    int32_t exit_code = -1;  // -1 until known
    std::string output;      // standard output and standard error together
    std::string error;       // why not ok
};

// Reads "yt_dlp_path" from the "rivulo" configuration section through the
// host and logs each step with "rivulo" as source. Blocks for the probe (up
// to about 4 s). Every outcome is in the result.
// The probe's limit is a parameter for tests; the plug-in keeps the default.
constexpr int32_t kYtDlpProbeTimeoutMs = 3000;
[[nodiscard]] YtDlpDiscovery locate_ytdlp(KelvaneHost* host, int32_t probe_timeout_ms = kYtDlpProbeTimeoutMs);

// Where a person reads why web addresses do not play (the panel), the short
// form of the discovery's message: what is wrong and what to do.
inline constexpr const char* kYtDlpMissingAdvice =
    "yt-dlp not found: install yt-dlp or set \"yt_dlp_path\" in rivulo's configuration";
// kYtDlpMissingAdvice when nothing was located; when the program found did
// not answer its probe, which program and why; when "yt_dlp_path" could not
// be used, "yt-dlp not usable: ", why, the rule, and what else was tried.
std::string ytdlp_missing_advice(const YtDlpDiscovery& discovery);

// What a person is told at start of a "yt_dlp_path" that could not be used:
// why, and the yt-dlp used instead (or ytdlp_missing_advice when none is).
// Empty when the configured path was used or none was set.
std::string ytdlp_config_notice(const YtDlpDiscovery& discovery);

// "none", "config", "compile-time", "bundled", "PATH"; "unknown" otherwise.
const char* ytdlp_source_name(YtDlpSource source);

// The folder of the loaded module (the plug-in library) that holds this code;
// empty when it cannot be found.
std::string plugin_directory();

// A relative configured path is taken from the plug-in's folder; the result is
// made weakly canonical (the joined path when that fails).
std::string resolve_config_path(const std::string& configured, const std::string& plugin_dir);

// Something exists there after following links (a directory counts).
bool path_exists(const std::string& path);

// The first runnable "yt-dlp" in the entries of PATH (split at ':', empty
// entries skipped); empty when PATH is unset or empty or holds none.
std::string find_ytdlp_on_path();

// Runs "<path> --version" with standard output and error on one pipe, for at
// most the time-out (then killed, with up to 1 s more to end), and reads its
// output once it has ended.
[[nodiscard]] YtDlpProbeResult probe_ytdlp_version(const std::string& path, int32_t timeout_ms = kYtDlpProbeTimeoutMs);

std::string trim_ascii_whitespace(std::string_view text);

}  // namespace kelvane::plugin::rivulo
