#include "lumetta/files/hot_reload.h"

#include <string>

#include "lumetta/files/host_files.h"
#include "lumetta/files/shader_files.h"

namespace kelvane::plugin::lumetta {
namespace {

// A reload's line (and toast) is formatted into 256 bytes, a failed one's into 512.
constexpr size_t kReloadedLineBytes = 256;
constexpr size_t kReloadFailedLineBytes = 512;

void move_attachments(HostApi host, EffectLibrary& library, uint32_t id, int32_t layer) {
    for (auto& [pane, applied] : library.pane_effects) {
        if (applied.effect_id != id) continue;
        host.detach_effect(id, pane, applied.layer);
        host.attach_effect(id, pane, layer, 0);
        applied.layer = layer;
    }
}

void reload_entry(HostApi host, const Logger& log, const Notifier& notices, EffectLibrary& library, size_t index,
                  uint64_t mtime, const std::string& source) {
    // Taken before compiling, so a source that fails waits for the next change.
    library.effects[index].mtime = mtime;
    uint32_t id = library.effects[index].id;
    bool ok = host.update_effect_source(id, 0, source.c_str()).value_or(0) != 0;
    EffectEntry& entry = library.effects[index];
    if (ok) {
        int32_t layer = parse_layer_annotation(source);
        if (layer != entry.layer) {
            move_attachments(host, library, id, layer);
            entry.layer = layer;
        }
        // The toast is cut as the log line is.
        notices.tell_and_log(log.with_buffer(kReloadedLineBytes), {"Reloaded: " + entry.name, NoticeLevel::info});
        return;
    }
    std::string error = host.get_effect_error(id).value_or("unknown error");
    // The compiler's words may fill the line: where and what to do come
    // after it, never cut, and that nothing changed on the panes.
    std::string text = log.with_buffer(kReloadFailedLineBytes).line("Reload failed: " + entry.name + "\n" + error);
    // Drivers end their words with a line break of their own.
    while (!text.empty() && text.back() == '\n') text.pop_back();
    text += "\n" + entry.path + ": fix it and save; until then the last version that compiled stays in use";
    notices.tell_and_log(log, {text, NoticeLevel::error});
}

// A shader file deleted (or moved away) while running: its effect keeps the
// version the host compiled, so panes wearing it go on as they were, and it
// stays in the cycle; the person hears that the file is gone and what a file
// put back does. Said once per absence. The file's record, none when it is
// not there.
std::optional<FileStat> note_file_presence(HostApi host, const Logger& log, const Notifier& notices, EffectEntry& entry,
                                           bool folder_there) {
    std::optional<FileStat> record = stat_host_file(host, entry.path);
    if (record) {
        entry.file_gone = false;
        return record;
    }
    if (entry.file_gone) return record;
    entry.file_gone = true;
    // The folder's own message covers every file in it.
    if (folder_there) {
        notices.tell_and_log(log, {"Shader file " + entry.path + " is gone: the effect " + entry.name +
                                       " keeps its last version until lumetta stops; put the file back to change it "
                                       "again",
                                   NoticeLevel::warn});
    }
    return record;
}

// The whole shader folder deleted or moved away while running, and back.
bool note_folder_presence(HostApi host, const Logger& log, const Notifier& notices, EffectLibrary& library) {
    const bool there = host.directory_exists(library.shader_dir.c_str()).value_or(0) != 0;
    if (!there && library.shader_dir_seen) {
        notices.tell_and_log(log, {"Shader folder " + library.shader_dir +
                                       " is gone: its effects keep their last versions until lumetta stops, and new "
                                       "shaders are looked for there again once it is back",
                                   NoticeLevel::warn});
    }
    library.shader_dir_seen = there;
    return there;
}

}  // namespace

void poll_shader_files(HostApi host, const Logger& log, const Notifier& notices, EffectLibrary& library,
                       double frame_seconds) {
    if (library.shader_dir.empty()) return;
    library.reload_accumulator += frame_seconds;
    if (library.reload_accumulator < kReloadPollSeconds) return;
    library.reload_accumulator = 0.0;

    const bool folder_there = note_folder_presence(host, log, notices, library);
    const size_t known = library.effects.size();
    scan_shader_dir(host, log, notices, library);
    // A file saved into the folder while running: nothing else would show it came.
    for (size_t i = known; i < library.effects.size(); ++i) {
        const std::string text = log.with_buffer(kReloadedLineBytes)
                                     .line("New effect: " + library.effects[i].name + " [" + std::to_string(i + 1) +
                                           "/" + std::to_string(library.effects.size()) + "]");
        notices.tell(text, NoticeLevel::info);
    }
    // By index: nothing below appends, but the entries are reached again after host calls.
    for (size_t i = 0; i < library.effects.size(); ++i) {
        if (library.effects[i].builtin || library.effects[i].path.empty()) continue;
        std::optional<FileStat> record = note_file_presence(host, log, notices, library.effects[i], folder_there);
        if (!record || record->mtime == library.effects[i].mtime) continue;
        const std::string path = library.effects[i].path;
        std::string source = read_host_file(host, path);
        if (source.empty()) continue;  // tried again at the next poll
        reload_entry(host, log, notices, library, i, record->mtime, source);
    }
}

}  // namespace kelvane::plugin::lumetta
