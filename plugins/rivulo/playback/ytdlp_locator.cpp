#include "rivulo/playback/ytdlp_locator.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

#include "platform/app_paths.h"
#include "platform/child_process.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/module_path.h"
#include "plugin_support/plugin_config.h"
#include "plugin_support/state_json.h"
#include "plugin_support/utf8_cut.h"
#include "rivulo/model/plugin_log.h"

namespace kelvane::plugin::rivulo {

namespace {

namespace fs = std::filesystem;

constexpr const char* kConfigKey = "yt_dlp_path";
constexpr const char* kConfigKeyInSection = "\"yt_dlp_path\" in the \"rivulo\" section of config.json";
// The one rule for a configured path rivulo cannot use, whatever is wrong with it.
constexpr const char* kIgnoredRule = "It is ignored, as any unusable \"yt_dlp_path\" is";
// How much of a failed probe's output a message quotes.
constexpr size_t kQuotedOutputBytes = 120;
constexpr const char* kInstallPage = "https://github.com/yt-dlp/yt-dlp#installation";
constexpr int64_t kProbeKillWaitMs = 1000;
constexpr size_t kProbeReadChunk = 255;
// Reading starts once the probe has ended; something it left behind holding
// the pipe must not keep the plug-in's start waiting.
constexpr int32_t kProbeReadLimitMs = 1000;

#ifdef RIVULO_YTDLP_BUILD_PATH
constexpr const char* kBuildTimePath = RIVULO_YTDLP_BUILD_PATH;
#else
constexpr const char* kBuildTimePath = "";
#endif

// An address inside this module, for finding the module's file.
const char kModuleMarker = 0;

std::string ytdlp_name() {
    return platform::executable_file_name("yt-dlp");
}

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

const char* ytdlp_source_name(YtDlpSource source) {
    switch (source) {
        case YtDlpSource::none:
            return "none";
        case YtDlpSource::config:
            return "config";
        case YtDlpSource::compile_time:
            return "compile-time";
        case YtDlpSource::bundled:
            return "bundled";
        case YtDlpSource::path:
            return "PATH";
    }
    return "unknown";
}

std::string plugin_directory() {
    const std::string module = platform::module_path_containing(&kModuleMarker);
    if (module.empty()) return {};
    const fs::path parent = fs::path(module).parent_path();
    return parent.string();
}

std::string resolve_config_path(const std::string& configured, const std::string& plugin_dir) {
    fs::path path(configured);
    if (path.is_relative() && !plugin_dir.empty()) path = fs::path(plugin_dir) / path;
    return platform::real_path(path.string());
}

bool path_exists(const std::string& path) {
    return platform::path_exists(path);
}

std::string find_ytdlp_on_path() {
    const std::string list = platform::env_var("PATH");
    if (list.empty()) return {};
    const char separator = platform::path_list_separator();
    size_t begin = 0;
    while (begin <= list.size()) {
        size_t end = list.find(separator, begin);
        if (end == std::string::npos) end = list.size();
        const std::string entry = list.substr(begin, end - begin);
        if (!entry.empty()) {
            const std::string candidate = join(entry, ytdlp_name());
            if (platform::is_runnable_file(candidate)) return candidate;
        }
        begin = end + 1;
    }
    return {};
}

std::string trim_ascii_whitespace(std::string_view text) {
    const char* const blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

YtDlpProbeResult probe_ytdlp_version(const std::string& path, int32_t timeout_ms) {
    YtDlpProbeResult result;
    platform::ChildProcess child;
    platform::SpawnOptions options;
    options.merge_stderr = true;
    std::string error;
    if (!platform::spawn_child({path, "--version"}, options, &child, &error)) {
        result.error = error;
        return result;
    }
    platform::ChildStatus status = platform::wait_child_end(child, timeout_ms);
    if (status.state == platform::ChildState::running) {
        platform::kill_child_tree(child);
        // Killed already: the reap below waits for the end whatever this wait saw.
        (void)platform::wait_child_end(child, kProbeKillWaitMs);
        platform::reap_child(child);
        platform::close_pipe(child.stdout_pipe);
        result.error = "yt-dlp --version timed out after " + (timeout_ms % 1000 == 0
                                                                  ? std::to_string(timeout_ms / 1000) + " seconds"
                                                                  : std::to_string(timeout_ms) + " ms");
        return result;
    }

    const int64_t read_deadline = platform::monotonic_ms() + kProbeReadLimitMs;
    char chunk[kProbeReadChunk];
    platform::PipeRead r = platform::PipeRead::data;
    while (r == platform::PipeRead::data) {
        const int64_t left = read_deadline - platform::monotonic_ms();
        size_t got = 0;
        r = platform::read_pipe(child.stdout_pipe, chunk, sizeof chunk, static_cast<int32_t>(left > 0 ? left : 0),
                                &got);
        if (r == platform::PipeRead::data) result.output.append(chunk, got);
    }
    // Whatever still holds the pipe is in the probe's group; the probe itself
    // has ended but is not reaped, so its group id is still its own.
    if (r == platform::PipeRead::timeout) platform::kill_child_tree(child);
    platform::close_pipe(child.stdout_pipe);
    status = platform::reap_child(child);
    if (status.state == platform::ChildState::exited) {
        result.exit_code = status.code;
        result.ok = status.code == 0;
        if (!result.ok) result.error = "yt-dlp --version exited with code " + std::to_string(status.code);
    } else if (status.state == platform::ChildState::signaled) {
        result.error = "yt-dlp --version killed by signal " + std::to_string(status.code);
    } else {
        result.error = "yt-dlp --version ended, exit status unavailable";
    }
    return result;
}

namespace {

// Where yt-dlp was looked for and not found, for the message when no place has it.
struct YtDlpSearch {
    std::string candidate;
    YtDlpSource source = YtDlpSource::none;
    std::string checked;
    std::string config_problem;  // why the configured path was not used

    void found(std::string path, YtDlpSource where) {
        candidate = std::move(path);
        source = where;
    }
};

// A file that starts as a script or a program does: it only lacks the right to run.
bool looks_like_program(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char start[4] = {};
    file.read(start, sizeof start);
    const std::string_view head(start, static_cast<size_t>(file.gcount()));
    return head.starts_with("#!") || head ==
                                         "\x7f"
                                         "ELF";
}

// Why the configured path cannot be run, or empty when it can be tried.
std::string unusable_program(const std::string& path) {
    std::error_code ec;
    if (!path_exists(path)) return "does not exist";
    if (fs::is_directory(path, ec)) return "is a folder, not the yt-dlp program";
    if (platform::is_runnable_file(path)) return {};
    if (looks_like_program(path)) return "cannot be run (it is not executable: chmod +x it)";
    return "is not a program (neither a script nor an executable file)";
}

// How the configured value is named in what the person reads.
std::string configured_key_names(const std::string& path) {
    return std::string(kConfigKeyInSection) + " names " + path;
}

void check_configured_ytdlp(YtDlpSearch& search, const Logger& log, const std::string& configured,
                            const std::string& dir) {
    if (configured.empty()) {
        search.checked += "config path (not set), ";
        return;
    }
    const std::string resolved = resolve_config_path(configured, dir);
    log.infof("yt-dlp discovery: checking config path: %s", resolved.c_str());
    const std::string problem = unusable_program(resolved);
    if (problem.empty()) {
        search.found(resolved, YtDlpSource::config);
    } else if (problem == "does not exist") {
        log.warnf("yt-dlp config path set but file not found: %s", resolved.c_str());
        search.checked += "config path (" + resolved + " -- not found), ";
        search.config_problem = configured_key_names(resolved) + ", which " + problem;
    } else {
        log.warnf("yt-dlp config path %s %s", resolved.c_str(), problem.c_str());
        search.checked += "config path (" + resolved + " -- " + problem + "), ";
        search.config_problem = configured_key_names(resolved) + ", which " + problem;
    }
}

// A value that is there but is not a text is no path: said, not taken as unset.
std::string configured_path(const std::optional<std::string>& section, const Logger& log, YtDlpSearch& search) {
    if (!section) return {};
    if (const std::optional<nlohmann::json> object = parse_json_object(*section)) {
        const auto at = object->find(kConfigKey);
        if (at != object->end() && !at->is_string() && !at->is_null()) {
            const std::string written = at->dump();
            log.warnf("\"%s\" is %s, not a path: it is ignored and yt-dlp is looked for elsewhere", kConfigKey,
                      written.c_str());
            search.config_problem = std::string(kConfigKeyInSection) + " is " + written + ", not a path";
            search.checked += "config path (" + written + " -- not a path), ";
            return {};
        }
    }
    return json_find_string(section->c_str(), kConfigKey, "");
}

void check_build_time_ytdlp(YtDlpSearch& search) {
    const std::string build_path = kBuildTimePath;
    if (build_path.empty()) {
        search.checked += "compile-time path (not configured), ";
    } else if (path_exists(build_path)) {
        search.found(build_path, YtDlpSource::compile_time);
    } else {
        search.checked += "compile-time path (" + build_path + " -- not found), ";
    }
}

void check_bundled_ytdlp(YtDlpSearch& search, const Logger& log, const std::string& dir) {
    if (dir.empty()) {
        search.checked += "bundled (plugin dir unknown), ";
        return;
    }
    const std::string bundled = join(dir, ytdlp_name());
    log.infof("yt-dlp discovery: checking bundled path: %s", bundled.c_str());
    if (path_exists(bundled)) {
        search.found(bundled, YtDlpSource::bundled);
    } else {
        search.checked += "bundled (" + bundled + " -- not found), ";
    }
}

void check_ytdlp_on_search_path(YtDlpSearch& search, const Logger& log) {
    log.infof("yt-dlp discovery: searching PATH");
    std::string on_path = find_ytdlp_on_path();
    if (!on_path.empty()) {
        search.found(std::move(on_path), YtDlpSource::path);
    } else {
        search.checked += "PATH (not found)";
    }
}

// The places after the configured one, in the order they are tried.
void search_unconfigured_places(YtDlpSearch& search, const Logger& log, const std::string& dir) {
    if (search.candidate.empty()) check_build_time_ytdlp(search);
    if (search.candidate.empty()) check_bundled_ytdlp(search, log, dir);
    if (search.candidate.empty()) check_ytdlp_on_search_path(search, log);
}

// The places in the order they are tried: the first that has yt-dlp wins.
YtDlpSearch search_ytdlp(KelvaneHost* host, const Logger& log, const std::string& dir) {
    YtDlpSearch search;
    const std::optional<std::string> config = PluginConfig(host, kPluginName).read_text();
    const std::string configured = configured_path(config, log, search);
    if (search.config_problem.empty()) check_configured_ytdlp(search, log, configured, dir);
    search_unconfigured_places(search, log, dir);
    return search;
}

// What a failed probe showed: how it ended and the first line it printed.
std::string probe_failure_text(const std::string& path, const YtDlpProbeResult& probe) {
    // Killed, timed out, not started: the probe's own words say it.
    if (probe.exit_code < 0) return probe.error;
    const std::string text = "\"" + path + " --version\" ended with code " + std::to_string(probe.exit_code);
    const std::string output = trim_ascii_whitespace(probe.output);
    if (output.empty()) return text + " and printed nothing";
    const std::string_view first_line = std::string_view(output).substr(0, output.find('\n'));
    return text + ", printing \"" + std::string(utf8_prefix(first_line, kQuotedOutputBytes)) + "\"";
}

}  // namespace

std::string ytdlp_missing_advice(const YtDlpDiscovery& discovery) {
    if (!discovery.config_problem.empty()) {
        // Nothing found elsewhere, or the configured program itself was the last one tried.
        const bool none_elsewhere = discovery.path.empty() || discovery.source == YtDlpSource::config;
        return "yt-dlp not usable: " + discovery.config_problem + ". " + kIgnoredRule +
               (none_elsewhere ? std::string(", and no other yt-dlp was found (next to the plug-in, or on PATH)")
                               : ", and yt-dlp at " + discovery.path + " (" + ytdlp_source_name(discovery.source) +
                                     ") does not run either (" + discovery.probe_error + ")") +
               ". Set \"" + kConfigKey + "\" to the yt-dlp program, or install " +
               (none_elsewhere ? "yt-dlp" : "a working yt-dlp");
    }
    if (discovery.path.empty()) return kYtDlpMissingAdvice;
    // The probe's error names the command that failed ("yt-dlp --version exited with code 1").
    return "yt-dlp at " + discovery.path + " does not run (" + discovery.probe_error +
           "): install a working yt-dlp or set \"" + kConfigKey + "\" in rivulo's configuration";
}

std::string ytdlp_config_notice(const YtDlpDiscovery& discovery) {
    if (discovery.config_problem.empty()) return {};
    if (!discovery.found) return ytdlp_missing_advice(discovery);
    return discovery.config_problem + ". " + kIgnoredRule + ", and yt-dlp at " + discovery.path + " (" +
           ytdlp_source_name(discovery.source) + ") is used instead. Fix \"" + kConfigKey +
           "\", or remove it to use that one without this notice";
}

namespace {

YtDlpDiscovery probed(const YtDlpSearch& search, const Logger& log, int32_t probe_timeout_ms) {
    YtDlpDiscovery d;
    d.config_problem = search.config_problem;
    if (search.candidate.empty()) {
        d.message = "yt-dlp not found. Checked: " + search.checked + ". Install yt-dlp from " + kInstallPage +
                    " or set \"" + kConfigKey + "\" in rivulo plugin config.";
        return d;
    }
    const std::string& candidate = search.candidate;
    log.infof("yt-dlp discovery: probing %s (source: %s)", candidate.c_str(), ytdlp_source_name(search.source));
    const double begin_s = platform::monotonic_seconds();
    const YtDlpProbeResult probe = probe_ytdlp_version(candidate, probe_timeout_ms);
    d.probe_ms = (platform::monotonic_seconds() - begin_s) * 1000.0;
    d.path = candidate;
    d.source = search.source;
    if (probe.ok) {
        d.found = true;
        d.version = trim_ascii_whitespace(probe.output);
    } else {
        d.probe_error = probe.error;
        d.message = "yt-dlp found at " + candidate + " but probe failed: " + probe.error;
        // A program chosen by the configuration that is not yt-dlp (or a
        // broken one) is the configuration's to mend.
        if (search.source == YtDlpSource::config) {
            d.config_problem = configured_key_names(candidate) +
                               ", which is not yt-dlp or does not work: " + probe_failure_text(candidate, probe);
        }
    }
    return d;
}

}  // namespace

YtDlpDiscovery locate_ytdlp(KelvaneHost* host, int32_t probe_timeout_ms) {
    const Logger log = plugin_logger(host);
    const std::string dir = plugin_directory();
    YtDlpSearch search = search_ytdlp(host, log, dir);
    YtDlpDiscovery d = probed(search, log, probe_timeout_ms);
    if (d.found || d.source != YtDlpSource::config) return d;
    // A configured program that does not answer is ignored as any other
    // unusable "yt_dlp_path" is: yt-dlp is looked for where it would be without one.
    log.warnf("yt-dlp config path %s does not work (%s): looking for yt-dlp elsewhere", d.path.c_str(),
              d.probe_error.c_str());
    YtDlpSearch elsewhere;
    elsewhere.checked = "config path (" + d.path + " -- does not work), ";
    elsewhere.config_problem = d.config_problem;
    search_unconfigured_places(elsewhere, log, dir);
    // With nothing elsewhere, the configured program's failure stays the answer.
    return elsewhere.candidate.empty() ? d : probed(elsewhere, log, probe_timeout_ms);
}

}  // namespace kelvane::plugin::rivulo
