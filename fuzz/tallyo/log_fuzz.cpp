// The log viewer on an arbitrary file: the saved state the host hands back
// (its first line: file, search and follow), then the file's bytes (the rest).
// The viewer's object runs as the plug-in runs it, reading through a reader
// that serves the input instead of the host; a second read serves the file
// rotated (first line gone, a line added) as a reload would find it. Each
// line's level and the matches are checked against plain searches, and the
// saved state must read back as it was written.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/support/fuzz_text.h"
#include "plugin_support/utf8_repair.h"
#include "tallyo/log/log_search.h"
#include "tallyo/plugin/log_monitor.h"

using namespace kelvane::plugin::tallyo;

namespace {

using kelvane::fuzz::fail;

// The level by the markers in precedence order, one search each.
LogLevel level_by_search(std::string_view text) {
    static constexpr std::pair<std::string_view, LogLevel> kMarkers[] = {
        {"ERROR", LogLevel::error},  {"[E]", LogLevel::error},   {" ERR ", LogLevel::error},
        {"WARN", LogLevel::warning}, {"[W]", LogLevel::warning}, {" WRN ", LogLevel::warning},
        {"INFO", LogLevel::info},    {"[I]", LogLevel::info},    {" INF ", LogLevel::info},
        {"DEBUG", LogLevel::debug},  {"[D]", LogLevel::debug},   {" DBG ", LogLevel::debug},
    };
    for (const auto& [marker, level] : kMarkers) {
        if (text.find(marker) != std::string_view::npos) return level;
    }
    return LogLevel::other;
}

FileBytes bytes_of(std::string_view text) {
    FileBytes bytes;
    bytes.outcome = ReadOutcome::read;
    bytes.size = text.size();
    bytes.data = std::make_unique<char[]>(text.size() + 1);
    if (!text.empty()) std::memcpy(bytes.data.get(), text.data(), text.size());
    return bytes;
}

void check_lines(const LogMonitor& monitor) {
    for (const LogLine& line : monitor.lines) {
        if (line.text.find('\n') != std::string_view::npos) fail("a line holds a line feed");
        if (line.text.find('\0') != std::string_view::npos) fail("a line holds a NUL byte");
        if (!kelvane::fuzz::reference_utf8_valid(line.text)) fail("a line is not UTF-8");
        if (line.level != level_by_search(line.text)) fail("a line has another level than its markers give");
    }
    std::vector<int32_t> expected;
    if (!monitor.query.empty()) {
        for (size_t i = 0; i < monitor.lines.size(); ++i) {
            if (monitor.lines[i].text.find(monitor.query) != std::string_view::npos)
                expected.push_back(static_cast<int32_t>(i));
        }
    }
    if (monitor.matches != expected) fail("the matches differ from a plain search");
    const int32_t count = static_cast<int32_t>(monitor.matches.size());
    if (count == 0 ? monitor.current_match != -1 : (monitor.current_match < 0 || monitor.current_match >= count))
        fail("the current match is off the matches");
    const LogView view = monitor.view();
    if (view.lines.size() != monitor.lines.size()) fail("the view shows another number of lines");
    if (view.current_line >= static_cast<int32_t>(monitor.lines.size())) fail("the view marks a line past the end");
    if (view.status.size() > 255) fail("the status line is longer than 255 bytes");
    // The path is shown as named (a file name need not be UTF-8); the rest of the line is the viewer's own.
    if (kelvane::fuzz::reference_utf8_valid(monitor.path) && !kelvane::fuzz::reference_utf8_valid(view.status))
        fail("the status line is not UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parts = kelvane::fuzz::leading_lines(kelvane::fuzz::as_text(data, size), 2);
    // The host hands the state as a C string.
    const std::string state = kelvane::fuzz::c_string(parts[0]);
    const std::string_view file = parts[1];
    const size_t first_end = file.find('\n');
    const std::string rotated =
        std::string(first_end == std::string_view::npos ? std::string_view() : file.substr(first_end + 1)) +
        "2024-05-01 12:00:00 [E] rotated\n";

    int reads = 0;
    LogMonitor monitor(nullptr, [&](const kelvane::HostApi&, const char*, int64_t) {
        return bytes_of(reads++ == 0 ? file : std::string_view(rotated));
    });
    monitor.load_file("kelvane.log");
    monitor.load_state(state.c_str());
    check_lines(monitor);

    for (int i = 0; i < 3; ++i) monitor.on_next_match();
    monitor.on_prev_match();
    check_lines(monitor);

    monitor.poll_file();
    check_lines(monitor);

    // What was saved reads back as it was; the state is JSON, so a path or
    // search read from ill-formed UTF-8 comes back with U+FFFD in its place.
    const std::string saved = monitor.save_state();
    LogMonitor restored(nullptr, [&](const kelvane::HostApi&, const char*, int64_t) { return bytes_of(rotated); });
    restored.load_state(saved.c_str());
    if (restored.path != kelvane::utf8_repaired(monitor.path) ||
        restored.query != kelvane::utf8_repaired(monitor.query) || restored.follow != monitor.follow)
        fail("the saved state reads back otherwise");
    if (kelvane::utf8_is_valid(monitor.query) && restored.matches != monitor.matches)
        fail("the restored search finds other matches");
    if (restored.save_state() != saved) fail("a restored state saves otherwise");
    return 0;
}
