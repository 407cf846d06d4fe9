// vistrel's command line and the bytes it judges: the input's lines are the
// arguments after "show" (a NUL inside one stays in it), and the whole input
// is also an image file's first bytes and a file's contents to encode. Every
// number is checked against a plain reading of its digits, every value let
// into a frame against the frame's rules, every echoed name against the
// terminal's, and the encoding against a plain decoder.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_text.h"
#include "vistrel/base64.h"
#include "vistrel/command_line.h"
#include "vistrel/frame_text.h"
#include "vistrel/image_format.h"

using namespace kelvane::vistrel;

namespace {

using kelvane::fuzz::fail;

// A plain reading of a whole number: only digits, with a '-' before them
// where the range goes below 0, within [min, the 32-bit maximum]. A NUL ends
// an argument, as on a command line.
std::optional<int32_t> plain_whole_number(std::string_view text, int64_t min) {
    text = text.substr(0, text.find('\0'));
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative && min >= 0) return std::nullopt;
    if (negative) ++i;
    if (i == text.size()) return std::nullopt;
    int64_t value = 0;
    constexpr int64_t kCap = int64_t{1} << 40;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        if (value < kCap) value = value * 10 + (text[i] - '0');
    }
    if (negative) value = -value;
    if (value < min || value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(value);
}

// No C0 or C1 control character and no DEL, raw or as a two-byte sequence.
bool has_control(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b < 0x20 || b == 0x7F) return true;
        if (b == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<uint8_t>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

bool plain_frame_safe(std::string_view value) {
    return kelvane::fuzz::reference_utf8_valid(value) && !has_control(value) &&
           value.find_first_of(",=") == std::string_view::npos;
}

void check_value(const std::string& value) {
    if (is_frame_safe_value(value) != plain_frame_safe(value)) fail("a frame value judged otherwise");
    const std::string shown = printable_name(value);
    if (!kelvane::fuzz::reference_utf8_valid(shown) || has_control(shown)) fail("an echoed name the terminal acts on");
    if (kelvane::fuzz::reference_utf8_valid(value) && !has_control(value) && shown != value)
        fail("a printable name changed");
    const std::string_view argument = std::string_view(value).substr(0, value.find('\0'));
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    if (whole_number(argument, kMin, kMax) != plain_whole_number(value, kMin) ||
        whole_number(argument, 0, kMax) != plain_whole_number(value, 0))
        fail("a number read otherwise");
}

void check_arguments(const std::vector<std::string>& args) {
    const ShowArguments parsed = parse_show_arguments(args);
    if (!parsed.error.empty()) {
        if (!kelvane::fuzz::reference_utf8_valid(parsed.error) || has_control(parsed.error))
            fail("an error line the terminal acts on");
        return;
    }
    if (!is_frame_safe_value(parsed.options.scale)) fail("a scale that breaks the frame");
    if (parsed.options.cols < 0 || parsed.options.rows < 0) fail("a size below 0 taken");
    for (const std::string& path : parsed.paths) {
        if (!path.empty() && path.front() == '-') fail("an option taken as a path");
    }
    if (parsed.paths.size() > args.size()) fail("more paths than arguments");
}

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

void check_base64(const uint8_t* data, size_t size) {
    const std::string text = base64_encode(data, size);
    if (text.size() != base64_length(size)) fail("base64 of another length");
    std::string decoded;
    uint32_t bits = 0;
    int held = 0;
    size_t padding = 0;
    for (char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        const int v = sextet(c);
        if (v < 0 || padding > 0) fail("base64 with a stray character");
        bits = (bits << 6) | static_cast<uint32_t>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            decoded.push_back(static_cast<char>((bits >> held) & 0xFF));
        }
    }
    if (padding > 2 || decoded != kelvane::fuzz::as_text(data, size)) fail("base64 decodes otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = kelvane::fuzz::as_text(data, size);
    std::vector<std::string> args;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        args.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    for (const std::string& arg : args) check_value(arg);
    check_arguments(args);

    // Anything that is no picture is refused (empty), never named otherwise.
    const std::string_view format = detect_image_format(data, size);
    if (!format.empty() && format != "png" && format != "jpeg" && format != "gif" && format != "bmp" &&
        format != "webp")
        fail("an image format the terminal does not know");
    check_base64(data, size);
    return 0;
}
