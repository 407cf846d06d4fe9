#include "lumetta/plugin/lumetta_plugin.h"

#include <algorithm>

#include "lumetta/effects/builtin_effects.h"
#include "lumetta/files/hot_reload.h"
#include "lumetta/files/shader_files.h"
#include "lumetta/plugin/config_text.h"
#include "lumetta/plugin/effect_commands.h"
#include "lumetta/plugin/plugin_log.h"
#include "platform/app_paths.h"
#include "plugin_support/config_reader.h"
#include "plugin_support/gl_loader.h"
#include "plugin_support/plugin_config.h"

namespace kelvane::plugin::lumetta {
namespace {

std::string creation_error(HostApi host) {
    return host.get_effect_error(0).value_or("unknown error");
}

// A built-in of the single-pass table: its source alone, or after its leading passes.
uint32_t create_single_pass_row(HostApi host, const BuiltinEffect& row) {
    if (!row.leading) {
        const char* sources[1] = {row.source};
        return host.create_effect(row.name, 1, sources, nullptr);
    }
    const LeadingPasses& leading = *row.leading;
    const char* sources[3] = {};
    float scales[3] = {};
    const int32_t count = std::clamp(leading.count, 0, 2);
    for (int32_t p = 0; p < count; ++p) {
        sources[p] = leading.sources[p];
        scales[p] = leading.scales[p];
    }
    sources[count] = row.source;
    scales[count] = 1.0f;
    return host.create_effect(row.name, count + 1, sources, scales);
}

void create_builtin_effects(HostApi host, EffectLibrary& library) {
    for (size_t i = 0; i < builtin_effect_count; ++i) {
        const BuiltinEffect& row = builtin_effects[i];
        uint32_t id = create_single_pass_row(host, row);
        if (id == 0) {
            plugin_log(host, 256).errorf("FAIL create '%s' (layer=%d): %s", row.name, row.layer,
                                         creation_error(host).c_str());
            continue;
        }
        library.effects.push_back(EffectEntry{id, row.name, row.layer, true, {}, 0});
    }
    for (size_t i = 0; i < multi_pass_effect_count; ++i) {
        const MultiPassEffect& row = multi_pass_effects[i];
        uint32_t id = host.create_effect(row.name, row.pass_count, row.sources, row.pass_scales);
        if (id == 0) {
            plugin_log(host, 256).errorf("FAIL create multi-pass '%s': %s", row.name, creation_error(host).c_str());
            continue;
        }
        library.effects.push_back(EffectEntry{id, row.name, row.layer, true, {}, 0});
    }
}

// A misspelt key ("shaderdir") would leave the shader folder at its default
// without a word: each key that is not "shader_dir" is said.
void report_unknown_keys(HostApi host, const nlohmann::json& section) {
    const Logger log = plugin_log(host);
    const Notifier notices = plugin_notifier(host);
    ConfigReader(section, [&log, &notices](const std::string& line) {
        log.warn(line);
        notices.tell(line + ". Fix it in the lumetta configuration, whose one setting is \"shader_dir\"",
                     NoticeLevel::warn);
    }).reject_unknown_keys({"shader_dir"}, "a lumetta setting");
}

// The folder "shader_dir" of the configuration names, a leading "~" read as
// the home folder as a shell would ("~/shaders" is written by hand far more
// often than meant literally); nothing when it names none, and then a value of
// another type is told to the log.
std::optional<std::string> configured_shader_dir(HostApi host) {
    std::optional<std::string> config = host.get_plugin_config(kPluginName);
    const std::optional<nlohmann::json> object = config ? parse_json_object(*config) : std::nullopt;
    if (object) report_unknown_keys(host, *object);
    const std::string dir = config_get_string(config ? config->c_str() : nullptr, "shader_dir");
    if (!dir.empty()) return platform::expand_home(dir);
    // An empty folder asks for the default; only a value of another type is a mistake to tell.
    if (object) {
        const Logger log = plugin_log(host);
        // Said where the person looks, as a folder that is missing is.
        const Notifier notices = plugin_notifier(host);
        (void)ConfigReader(*object, [&log, &notices](const std::string& line) {
            log.warn(line);
            notices.tell(line + ". Fix \"shader_dir\" in the lumetta configuration", NoticeLevel::warn);
        }).string("shader_dir", default_shader_dir());
    }
    return std::nullopt;
}

// A shader folder that gives no shaders, said with what mends it; `file_fix`
// mends a file where the folder should be.
std::optional<Notice> shader_dir_notice(const std::string& dir, const std::string& problem, std::string_view file_fix) {
    if (problem.empty()) return std::nullopt;
    std::string text = "Shader folder " + dir + " " + problem + ", so no own shaders are loaded: ";
    if (problem == "does not exist") {
        text += "make it and put .glsl files in it, or fix \"shader_dir\" in the lumetta configuration";
    } else if (problem == "cannot be read") {
        text += "check that you may read it";
    } else {
        text += file_fix;
    }
    return Notice{std::move(text), NoticeLevel::warn};
}

// The folder the person named.
std::optional<Notice> configured_dir_notice(const std::string& dir, const std::string& problem) {
    // A "~" that no home folder stands for is what to mend, not a missing folder.
    if (const std::string home = platform::home_unknown_reason(dir); !home.empty() && problem == "does not exist") {
        return Notice{"Shader folder " + dir + " cannot be found: " + home +
                          ", so no own shaders are loaded: set HOME, or write the folder's whole path in "
                          "\"shader_dir\" in the lumetta configuration",
                      NoticeLevel::warn};
    }
    return shader_dir_notice(dir, problem, "fix \"shader_dir\" in the lumetta configuration");
}

// The default folder missing is how a first start finds it: nobody asked for it.
std::optional<Notice> default_dir_notice(const std::string& dir, const std::string& problem) {
    if (problem == "does not exist") return std::nullopt;
    return shader_dir_notice(dir, problem, "move the file away or set \"shader_dir\" in the lumetta configuration");
}

}  // namespace

int32_t LumettaPlugin::init(HostApi host) {
    // No GL call is made here, but the host's effects need a working GL.
    if (!load_gl()) {
        plugin_log(host, 128).error("Failed to load GL function pointers");
        return -1;
    }
    FxPluginState& state = PluginObject<FxPluginState>::create();
    const std::optional<std::string> configured = configured_shader_dir(host);
    state.shader_dir = configured ? *configured : default_shader_dir();

    create_builtin_effects(host, state);

    if (!state.shader_dir.empty()) {
        state.shader_dir_seen = host.directory_exists(state.shader_dir.c_str()).value_or(0) != 0;
        scan_shader_dir(host, plugin_log(host), plugin_notifier(host), state);
        plugin_log(host, 512).infof("Shader directory: %s", state.shader_dir.c_str());
        const std::string problem = shader_dir_problem(host, state.shader_dir);
        const std::optional<Notice> notice = configured ? configured_dir_notice(state.shader_dir, problem)
                                                        : default_dir_notice(state.shader_dir, problem);
        if (notice) plugin_notifier(host).tell_and_log(plugin_log(host, 512), *notice);
    }

    // The skeleton discards the object of a failed start.
    if (state.effects.empty()) {
        plugin_log(host, 128).error("No effects compiled successfully");
        return -1;
    }

    // A refused command or chord leaves the others working; the host says why.
    (void)register_lumetta_commands(host);
    // The built-ins that compiled, not the rows of the table.
    auto builtins =
        std::count_if(state.effects.begin(), state.effects.end(), [](const EffectEntry& e) { return e.builtin; });
    plugin_log(host, 128).infof("Loaded %d effects (%d builtin)", static_cast<int>(state.effects.size()),
                                static_cast<int>(builtins));
    return 0;
}

void LumettaPlugin::shutdown(HostApi host, FxPluginState& state) {
    state.params_window.reset();
    for (const auto& [pane, applied] : state.pane_effects) {
        host.detach_effect(applied.effect_id, pane, applied.layer);
    }
    state.pane_effects.clear();
    for (const EffectEntry& e : state.effects) host.destroy_effect(e.id);
    PluginObject<FxPluginState>::discard();
    plugin_log(host, 128).info("Lumetta shut down");
}

void LumettaPlugin::on_frame(HostApi host, FxPluginState& state, double frame_seconds) {
    poll_shader_files(host, plugin_log(host), plugin_notifier(host), state, frame_seconds);
}

}  // namespace kelvane::plugin::lumetta
