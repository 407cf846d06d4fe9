#include "tests/vistrel/escape_frames.h"

#include <array>

namespace vistrel_test {
namespace {

constexpr std::string_view kOpen = "\x1b]800;";
constexpr std::string_view kClose = "\x1b\\";

bool is_control_byte(uint8_t byte) {
    return byte < 0x20 || (byte >= 0x7F && byte <= 0x9F);
}

std::vector<std::pair<std::string, std::string>> split_fields(std::string_view payload) {
    std::vector<std::pair<std::string, std::string>> fields;
    while (true) {
        const size_t comma = payload.find(',');
        const std::string_view pair = payload.substr(0, comma);
        const size_t equals = pair.find('=');
        if (equals == std::string_view::npos) {
            fields.emplace_back(std::string(pair), std::string());
        } else {
            fields.emplace_back(std::string(pair.substr(0, equals)), std::string(pair.substr(equals + 1)));
        }
        if (comma == std::string_view::npos) break;
        payload.remove_prefix(comma + 1);
    }
    return fields;
}

}  // namespace

std::string Frame::value(const std::string& key) const {
    for (const auto& [k, v] : fields) {
        if (k == key) return v;
    }
    return {};
}

bool Frame::has(const std::string& key) const {
    for (const auto& field : fields) {
        if (field.first == key) return true;
    }
    return false;
}

std::vector<std::string> Frame::keys() const {
    std::vector<std::string> out;
    for (const auto& field : fields) out.push_back(field.first);
    return out;
}

TerminalOutput parse_terminal_output(std::string_view bytes) {
    TerminalOutput out;
    size_t pos = 0;
    while (pos < bytes.size()) {
        if (bytes.substr(pos, kOpen.size()) == kOpen) {
            const size_t start = pos + kOpen.size();
            const size_t end = bytes.find(kClose, start);
            if (end == std::string_view::npos) {
                out.faults.push_back("unterminated frame at byte " + std::to_string(pos));
                return out;
            }
            Frame frame;
            frame.payload = std::string(bytes.substr(start, end - start));
            for (const char c : frame.payload) {
                if (is_control_byte(static_cast<uint8_t>(c))) {
                    out.faults.push_back("control byte inside frame: " + frame.payload);
                    break;
                }
            }
            frame.fields = split_fields(frame.payload);
            out.frames.push_back(std::move(frame));
            pos = end + kClose.size();
            continue;
        }
        const auto byte = static_cast<uint8_t>(bytes[pos]);
        if (byte == '\r') {
            ++pos;
            continue;
        }
        if (byte != '\n' && is_control_byte(byte)) {
            out.faults.push_back("control byte " + std::to_string(byte) + " outside frames at byte " +
                                 std::to_string(pos));
        }
        out.text.push_back(bytes[pos]);
        ++pos;
    }
    return out;
}

bool base64_decode(std::string_view text, std::vector<uint8_t>& out) {
    std::array<int, 256> value{};
    value.fill(-1);
    const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < alphabet.size(); ++i) value[static_cast<uint8_t>(alphabet[i])] = static_cast<int>(i);
    if (text.size() % 4 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int quad[4];
        int pad = 0;
        for (size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            if (c == '=' && last && j >= 2) {
                quad[j] = 0;
                ++pad;
                continue;
            }
            if (pad > 0) return false;
            quad[j] = value[static_cast<uint8_t>(c)];
            if (quad[j] < 0) return false;
        }
        const auto group = static_cast<uint32_t>((quad[0] << 18) | (quad[1] << 12) | (quad[2] << 6) | quad[3]);
        out.push_back(static_cast<uint8_t>(group >> 16));
        if (pad < 2) out.push_back(static_cast<uint8_t>(group >> 8));
        if (pad < 1) out.push_back(static_cast<uint8_t>(group));
    }
    return true;
}

std::vector<uint8_t> inline_content(const std::vector<Frame>& frames, const std::string& id,
                                    std::vector<std::string>& problems) {
    std::vector<uint8_t> content;
    std::string size;
    bool ended = false;
    bool placed = false;
    for (const Frame& frame : frames) {
        if (frame.value("id") != id) continue;
        const std::string command = frame.command();
        if (command == "transmit") {
            if (frame.keys() != std::vector<std::string>{"cmd", "id", "format", "transfer", "size"} ||
                frame.value("transfer") != "inline") {
                problems.push_back("not an inline transmit: " + frame.payload);
            }
            size = frame.value("size");
        } else if (command == "data") {
            if (size.empty() || ended || placed) problems.push_back("data frame out of order");
            if (frame.keys() != std::vector<std::string>{"cmd", "id", "chunk", "more"}) {
                problems.push_back("bad data frame: " + frame.payload.substr(0, 80));
            }
            const std::string chunk = frame.value("chunk");
            if (chunk.empty() || chunk.size() > 4096) problems.push_back("chunk of " + std::to_string(chunk.size()));
            if (!base64_decode(chunk, content)) problems.push_back("chunk is not base64");
            ended = frame.value("more") == "false";
            if (!ended && frame.value("more") != "true") problems.push_back("bad more value");
        } else if (command == "place") {
            placed = true;
        }
    }
    if (!ended) problems.push_back("no last data frame for id " + id);
    if (!placed) problems.push_back("no place frame for id " + id);
    if (size != std::to_string(content.size())) {
        problems.push_back("size " + size + " but " + std::to_string(content.size()) + " bytes decoded");
    }
    return content;
}

std::vector<std::string> commands_of(const std::vector<Frame>& frames) {
    std::vector<std::string> out;
    for (const Frame& frame : frames) out.push_back(frame.command());
    return out;
}

}  // namespace vistrel_test
