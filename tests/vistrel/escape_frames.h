#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vistrel_test {

// One graphics command as the terminal would read it.
struct Frame {
    std::string payload;
    std::vector<std::pair<std::string, std::string>> fields;  // in order

    std::string command() const { return value("cmd"); }
    // The value of `key`, empty when absent.
    std::string value(const std::string& key) const;
    bool has(const std::string& key) const;
    std::vector<std::string> keys() const;
};

struct TerminalOutput {
    std::vector<Frame> frames;
    std::string text;  // everything outside frames, carriage returns dropped
    // Problems a terminal would trip over: an escape or control byte outside a
    // well-formed frame, a frame that never ends, a control byte in a payload.
    std::vector<std::string> faults;
};

// Splits what the program wrote into frames and plain text, strictly.
TerminalOutput parse_terminal_output(std::string_view bytes);

// Strict base64 (standard alphabet, padding required); false on any error.
bool base64_decode(std::string_view text, std::vector<uint8_t>& out);

// The content an inline transfer with `id` carries, checking the transmit,
// data and place frames as it goes; failures land in `problems`.
std::vector<uint8_t> inline_content(const std::vector<Frame>& frames, const std::string& id,
                                    std::vector<std::string>& problems);

// The commands of `frames` in order, for example {"transmit", "place"}.
std::vector<std::string> commands_of(const std::vector<Frame>& frames);

}  // namespace vistrel_test
