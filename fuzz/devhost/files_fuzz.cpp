// The stand-in host's own files. The input is read as a script (a command per
// line, key chords and capture sources as the commands take them), its first
// line as the program's arguments, and the whole as each file of a profile
// folder: the configuration and the vault. A profile file that loads must
// come back whole after the host writes it again.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "devhost/base/capture_source.h"
#include "devhost/base/key_chord.h"
#include "devhost/cli/cli_args.h"
#include "devhost/cli/cli_commands.h"
#include "devhost/services/config_store.h"
#include "devhost/services/vault.h"
#include "fuzz/support/fuzz_text.h"
#include "plugin_support/hex_digit.h"

using namespace kelvane::devhost;

namespace {

using kelvane::fuzz::fail;

// A word written so that the script reader reads it back as it is.
std::string script_word(const std::string& word) {
    // Quotes every word and escapes quote, backslash, newline and tab, so empty words and words
    // with spaces read back as one argument.
    std::string out = "\"";
    for (char c : word) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += c;
        }
    }
    return out + '"';
}

void check_key_chord(std::string_view text) {
    const std::optional<KeyChord> chord = parse_key_chord(text);
    if (!chord) return;
    const std::optional<KeyChord> again = parse_key_chord(format_key_chord(*chord));
    // Only chords that parse are checked; formatting and parsing again must give the same mods and
    // key.
    if (!again || again->mods != chord->mods || again->key != chord->key)
        fail("a key chord's spelling reads otherwise");
}

void check_capture_source(std::string_view text) {
    const std::optional<CaptureSource> source = parse_capture_source(text);
    // Silence is skipped; any other source that parses must fall within the bounds checked below.
    if (!source || source->kind == CaptureSource::Kind::silence) return;
    // The comparisons are negated so that a NaN frequency or amplitude fails too.
    if (!(source->frequency > 0.0 && source->frequency < 24000.0)) fail("a sine outside the band");
    if (!(source->amplitude >= 0.0f && source->amplitude <= 1.0f)) fail("an amplitude outside 0..1");
}

void check_script(std::string_view text) {
    size_t start = 0;
    // The <= lets text ending in a newline pass an empty last line; start then goes past the end
    // and the loop stops.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const ParsedLine parsed = parse_command_line(text.substr(start, end - start));
        start = end + 1;
        // Lines that hold no command, such as blank ones, are skipped.
        if (!parsed.command) continue;
        const CliCommand& c = *parsed.command;
        std::string again = script_word(c.verb);
        for (const std::string& arg : c.args) again += " " + script_word(arg);
        const ParsedLine back = parse_command_line(again);
        // Rebuilt from its parsed words, the line must parse back to the same verb and arguments.
        if (!back.command || back.command->verb != c.verb || back.command->args != c.args)
            fail("a command reads back otherwise");
        // Each argument is also fed to the chord and capture parsers.
        for (const std::string& arg : c.args) {
            check_key_chord(arg);
            check_capture_source(arg);
        }
    }
}

std::vector<std::string> words_of(std::string_view line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        // find yields npos when no space remains, and min clamps it to the line's end; runs of
        // spaces produce no empty words.
        const size_t end = std::min(line.find(' ', i), line.size());
        if (end > i) words.emplace_back(line.substr(i, end - i));
        i = end + 1;
    }
    return words;
}

// A folder of this process's own for the profile files; in memory where the
// system has such a folder, since the host syncs every file it writes. It
// goes when the run ends.
class ProfileDir {
public:
    ProfileDir() {
        // /dev/shm is tried first; mkdtemp replaces the X's and creates a folder with a unique
        // name.
        for (const char* base : {"/dev/shm", "/tmp"}) {
            std::string name = std::string(base) + "/fuzz_devhost_files.XXXXXX";
            if (mkdtemp(name.data()) != nullptr) {
                path_ = name;
                return;
            }
        }
        fail("no folder for the profile files");
    }
    ~ProfileDir() {
        // Only the two files this program writes are removed before the folder itself.
        for (const char* file : {"/config.json", "/vault.json"}) ::unlink((path_ + file).c_str());
        ::rmdir(path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

const std::string& profile_dir() {
    // A function-local static, made on first use and removed at process exit.
    static const ProfileDir dir;
    return dir.path();
}

void write_file(const std::string& path, std::string_view text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) fail("cannot write a profile file");
    // Empty input skips fwrite and leaves an empty file.
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size()) fail("a profile file short");
    std::fclose(f);
}

void check_config_file(std::string_view text) {
    const std::string path = profile_dir() + "/config.json";
    write_file(path, text);
    ConfigStore store(path);
    std::string error;
    if (!store.load(&error)) {
        // A refused file must come with a reason.
        if (error.empty()) fail("a configuration refused without a reason");
        return;
    }
    // The sections as loaded, taken before the write.
    const std::vector<std::string> held = store.dump();
    // A write rewrites the whole file: every section must survive it.
    if (store.write("fuzz", R"({"written":true})", kConfigMerge) != ConfigWrite::stored) fail("a write failed");
    ConfigStore again(path);
    if (!again.load(&error)) fail("a written configuration does not load");
    std::vector<std::string> expected = held;
    std::vector<std::string> now = again.dump();
    // The written "fuzz" section is dropped from both lists, so only the other sections are
    // compared.
    std::erase_if(expected, [](const std::string& line) { return line.rfind("fuzz ", 0) == 0; });
    std::erase_if(now, [](const std::string& line) { return line.rfind("fuzz ", 0) == 0; });
    if (now != expected) fail("a section changed when the file was written again");
}

std::optional<std::string> from_hex(const std::string& hex) {
    // An odd length, or any character hex_value rejects, gives no value.
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = kelvane::hex_value(hex[i]);
        const int low = kelvane::hex_value(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

void check_vault_file(std::string_view text) {
    const std::string path = profile_dir() + "/vault.json";
    write_file(path, text);
    Vault vault(path);
    std::string error;
    if (!vault.load(&error)) {
        if (error.empty()) fail("a vault refused without a reason");
        return;
    }
    // What the file holds, the later of two equal names winning.
    std::map<std::pair<std::string, std::string>, std::string> expected;
    // Built from the same text with nlohmann::json once the vault has accepted it; map assignment
    // overwrites repeated names.
    for (const nlohmann::json& e : nlohmann::json::parse(text)["entries"]) {
        expected[{e["namespace"].get<std::string>(), e["key"].get<std::string>()}] =
            from_hex(e["value_hex"].get<std::string>()).value();
    }
    if (vault.size() != expected.size()) fail("the vault holds another number of entries");
    // The nine bytes are given explicitly so the leading NUL stays in the value; the write must
    // report code 1.
    if (vault.set("fuzz", "added", std::string("\0\xff secret", 9)).code != 1) fail("a vault write failed");
    expected[{"fuzz", "added"}] = std::string("\0\xff secret", 9);
    Vault again(path);
    if (!again.load(&error)) fail("a written vault does not load");
    if (again.size() != expected.size()) fail("entries lost when the vault was written again");
    // Every entry, including the added one, must read back with the same bytes.
    for (const auto& [name, value] : expected) {
        if (again.peek(name.first, name.second) != value) fail("an entry changed when the vault was written again");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = kelvane::fuzz::as_text(data, size);
    // Each check reads the same input in its own way.
    check_script(text);
    (void)parse_cli_args(words_of(kelvane::fuzz::leading_lines(text, 2)[0]));
    check_config_file(text);
    check_vault_file(text);
    return 0;
}
