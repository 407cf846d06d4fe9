#include "devhost/cli/cli_commands.h"

#include "devhost/base/text_quote.h"
#include "devhost/cli/cli_verbs.h"

namespace kelvane::devhost {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

struct Word {
    std::string text;  // quotes taken away, escapes read
    size_t begin = 0;  // where it stands in the line as written
    size_t end = 0;
};

// Splits into words; false with a reason on an unterminated quote or escape.
// A '#' that starts a word and is followed by a blank starts a comment that
// runs to the end of the line ("tree   # all panels"); "#12" is a widget
// handle and a '#' inside quotes is text.
bool split_words(std::string_view line, std::vector<Word>& words, std::string& error) {
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) ++i;
        if (i >= line.size()) break;
        if (line[i] == '#' && i + 1 < line.size() && is_blank(line[i + 1])) break;
        const size_t begin = i;
        std::string word;
        while (i < line.size() && !is_blank(line[i])) {
            char c = line[i++];
            if (c != '"') {
                word += c;
                continue;
            }
            bool closed = false;
            while (i < line.size()) {
                char q = line[i++];
                if (q == '"') {
                    closed = true;
                    break;
                }
                if (q != '\\') {
                    word += q;
                    continue;
                }
                if (i >= line.size()) break;
                char e = line[i++];
                word += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            }
            if (!closed) {
                error = "unterminated quote";
                return false;
            }
        }
        words.push_back({std::move(word), begin, i});
    }
    return true;
}

// The words from `first` on as one argument: the line as written from there
// to its last word (a comment after it left out), so that a JSON text keeps
// its quotes and blanks; one word in double quotes gives what it quotes.
std::string as_written(std::string_view line, const std::vector<Word>& words, size_t first) {
    const Word& start = words[first];
    const Word& last = words.back();
    if (&start == &last && line[start.begin] == '"' && line[start.end - 1] == '"') return start.text;
    return std::string(line.substr(start.begin, last.end - start.begin));
}

}  // namespace

std::string_view without_host_prompt(std::string_view line) {
    constexpr std::string_view kPrompt = "devhost>";
    size_t start = 0;
    while (start < line.size() && is_blank(line[start])) ++start;
    std::string_view rest = line.substr(start);
    if (rest.substr(0, kPrompt.size()) != kPrompt) return line;
    rest.remove_prefix(kPrompt.size());
    // "devhost>tree" is not the prompt but a word of its own.
    if (!rest.empty() && !is_blank(rest.front())) return line;
    while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
    return rest;
}

ParsedLine parse_command_line(std::string_view line) {
    line = without_host_prompt(line);
    std::vector<Word> words;
    std::string error;
    if (!split_words(line, words, error)) return {std::nullopt, error};
    if (words.empty() || words[0].text[0] == '#') return {};
    const CliVerb* v = find_cli_verb(words[0].text);
    if (!v) return {std::nullopt, "unknown command " + quote_text(words[0].text) + " (try: help)"};
    std::vector<std::string> args;
    bool flagged = false;  // the as-written argument follows its flag
    for (size_t i = 1; i < words.size(); ++i) {
        if (v->last_as_written && static_cast<int>(i) == v->max_args) {
            const Word& word = words[i];
            flagged = v->as_written_flag && word.text == v->as_written_flag && line[word.begin] != '"';
            if (flagged) args.push_back(word.text);
            const size_t from = flagged ? i + 1 : i;
            if (from < words.size()) args.push_back(as_written(line, words, from));
            break;
        }
        args.push_back(words[i].text);
    }
    int n = static_cast<int>(args.size());
    const int max_args = v->max_args + (flagged ? 1 : 0);
    if (n < v->min_args || (v->max_args >= 0 && n > max_args) || (flagged && n != max_args)) {
        return {std::nullopt, std::string("usage: ") + v->usage};
    }
    CliCommand cmd{v->name, std::move(args), v->advances_frame};
    return {cmd, {}};
}

std::string command_help() {
    constexpr size_t kColumn = 32;
    std::string out;
    for (const CliVerb* v : cli_verbs()) {
        std::string usage = v->usage;
        // A usage too long for its column gets a line of its own.
        if (usage.size() > kColumn) usage += "\n  " + std::string(kColumn, ' ');
        else usage.resize(kColumn, ' ');
        out += "  " + usage + " " + v->summary + "\n";
    }
    return out;
}

}  // namespace kelvane::devhost
