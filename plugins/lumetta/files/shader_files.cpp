#include "lumetta/files/shader_files.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "lumetta/effects/layer_name.h"
#include "lumetta/files/host_files.h"

namespace kelvane::plugin::lumetta {
namespace {

// The lines about one shader file are formatted into 512 bytes.
constexpr size_t kFileLineBytes = 512;
constexpr std::string_view kShaderExtension = ".glsl";
constexpr int32_t kFirstListCapacity = 64;

bool is_shader_file_name(std::string_view name) {
    return name.size() > kShaderExtension.size() && name.ends_with(kShaderExtension);
}

// "Tint.GLSL", "tint.Glsl": the extension in another case, which the folder
// passes over as every other file.
bool is_shader_name_in_another_case(std::string_view name) {
    if (name.size() <= kShaderExtension.size() || is_shader_file_name(name)) return false;
    const std::string_view tail = name.substr(name.size() - kShaderExtension.size());
    return std::equal(tail.begin(), tail.end(), kShaderExtension.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// Said once per file: on a system that ignores case in names (as the one
// the terminal ships on does) ".GLSL" is as good a name as ".glsl", and a
// file skipped without a word would read as a lumetta that ignores it.
void tell_misnamed_file(const Logger& log, const Notifier& notices, EffectLibrary& library, const std::string& name) {
    const std::string path = library.shader_dir + "/" + name;
    if (!library.misnamed_files.insert(path).second) return;
    const std::string stem = name.substr(0, name.size() - kShaderExtension.size());
    notices.tell_and_log(log.with_buffer(kFileLineBytes),
                         {"Shader file " + path +
                              " is not loaded: only names ending \".glsl\" in lower case become "
                              "effects; rename it " +
                              stem + ".glsl",
                          NoticeLevel::warn});
}

FileSignature signature_of(HostApi host, const std::string& path) {
    std::optional<FileStat> record = stat_host_file(host, path);
    if (!record) return {};
    return FileSignature{record->size, record->mtime};
}

struct ListedEntry {
    std::string name;
    bool is_dir = false;
};

// The folder's entries. A listing that fills the array may have left some
// out, so the folder is listed again with more room, up to kMaxListedEntries.
std::vector<ListedEntry> list_folder(HostApi host, const std::string& dir) {
    std::vector<ListedEntry> listed;
    for (int32_t capacity = kFirstListCapacity;; capacity *= 2) {
        std::vector<DirEntry> entries(static_cast<size_t>(capacity), DirEntry{});
        int32_t count = host.list_directory(dir.c_str(), entries.data(), capacity).value_or(0);
        if (count <= 0) return {};
        if (count >= capacity && capacity < kMaxListedEntries) continue;
        count = std::min(count, capacity);
        // The names are the host's until its next listing: copied at once.
        for (int32_t i = 0; i < count; ++i) {
            const DirEntry& e = entries[static_cast<size_t>(i)];
            listed.push_back(ListedEntry{e.name ? e.name : "", e.is_dir != 0});
        }
        return listed;
    }
}

bool has_entry_for(const EffectLibrary& library, const std::string& path) {
    return std::any_of(library.effects.begin(), library.effects.end(),
                       [&](const EffectEntry& e) { return e.path == path; });
}

}  // namespace

std::string effect_name_from_path(std::string_view path) {
    size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (is_shader_file_name(name)) name.remove_suffix(kShaderExtension.size());
    return std::string(name);
}

int32_t parse_layer_annotation(std::string_view source) {
    size_t at = source.find("@layer");
    if (at == std::string_view::npos) return kLayerComposite;
    at += 6;
    while (at < source.size() && (source[at] == ' ' || source[at] == '\t')) ++at;
    std::string_view word = source.substr(at);
    struct Word {
        std::string_view text;
        int32_t layer;
    };
    static constexpr Word kWords[] = {{"background", kLayerBackground},
                                      {"content", kLayerContent},
                                      {"cursor", kLayerCursor},
                                      {"scrollbar", kLayerScrollbar}};
    for (const Word& w : kWords) {
        if (word.starts_with(w.text)) return w.layer;
    }
    return kLayerComposite;
}

void scan_shader_dir(HostApi host, const Logger& log, const Notifier& notices, EffectLibrary& library) {
    if (library.shader_dir.empty()) return;
    if (host.directory_exists(library.shader_dir.c_str()).value_or(0) == 0) return;
    for (const ListedEntry& entry : list_folder(host, library.shader_dir)) {
        if (entry.is_dir) continue;
        if (is_shader_name_in_another_case(entry.name)) tell_misnamed_file(log, notices, library, entry.name);
        if (!is_shader_file_name(entry.name)) continue;
        std::string path = library.shader_dir + "/" + entry.name;
        if (has_entry_for(library, path)) continue;
        // Taken before the read, so a change while it fails still counts as a change.
        FileSignature now = signature_of(host, path);
        auto failed = library.failed_files.find(path);
        if (failed != library.failed_files.end() && failed->second == now) continue;
        if (load_external_shader(host, log, notices, library, path)) {
            library.failed_files.erase(path);
        } else {
            library.failed_files[path] = now;
        }
    }
}

std::string shader_dir_problem(HostApi host, const std::string& dir) {
    if (host.directory_exists(dir.c_str()).value_or(0) == 0) {
        std::optional<FileStat> record = stat_host_file(host, dir);
        return record ? "is a file, not a folder" : "does not exist";
    }
    // One entry is room enough to tell an empty folder (0) from one that cannot be listed.
    DirEntry one{};
    if (host.list_directory(dir.c_str(), &one, 1).value_or(0) < 0) return "cannot be read";
    return {};
}

bool load_external_shader(HostApi host, const Logger& log, const Notifier& notices, EffectLibrary& library,
                          const std::string& path) {
    const Logger file_log = log.with_buffer(kFileLineBytes);
    std::string source = read_host_file(host, path);
    if (source.empty()) {
        file_log.warnf("Failed to read shader: %s", path.c_str());
        const std::string reason = unreadable_reason(host, path);
        const std::string fix = reason == "the file is empty"
                                    ? "write a fragment shader in it (the lumetta README says what it declares)"
                                    : "check that you may read it";
        notices.tell(file_log.line("Cannot load shader " + path + ": " + reason + "; " + fix), NoticeLevel::warn);
        return false;
    }
    std::string name = effect_name_from_path(path);
    int32_t layer = parse_layer_annotation(source);
    const char* sources[1] = {source.c_str()};
    uint32_t id = host.create_effect(name.c_str(), 1, sources, nullptr);
    if (id == 0) {
        std::string error = host.get_effect_error(0).value_or("unknown");
        file_log.errorf("Compile error in '%s': %s", name.c_str(), error.c_str());
        // The file is tried again once it changes: saving the fix is enough.
        notices.tell(file_log.line("Compile error in '" + name + "' (" + path + "), fix it and save: " + error),
                     NoticeLevel::error);
        return false;
    }
    std::optional<FileStat> record = stat_host_file(host, path);
    library.effects.push_back(EffectEntry{id, name, layer, false, path, record ? record->mtime : 0});
    file_log.infof("Loaded external shader '%s' => eid=%u layer=%s", name.c_str(), id, layer_name(layer));
    return true;
}

}  // namespace kelvane::plugin::lumetta
