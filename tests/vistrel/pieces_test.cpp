// The tool's building blocks on their own: base64, format sniffing, frame
// value checks, path normalisation and number reading.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <random>
#include <string>
#include <tuple>

#include "vistrel/absolute_path.h"
#include "vistrel/base64.h"
#include "vistrel/command_line.h"
#include "vistrel/frame_text.h"
#include "vistrel/image_format.h"

namespace kelvane::vistrel {
namespace {

std::string encode(std::string_view text) {
    return base64_encode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Short inputs covering no padding, one '=' and two, plus bytes that map to '/' and digits, and
// four zero bytes.
TEST(Base64, KnownVectors) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\xfd", "//79"},
        {std::string_view("\0\0\0\0", 4), "AAAAAA=="},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(encode(input), expected) << input;
}

// 256 bytes are 85 full groups and one lone byte, so 86 groups and 344 characters; the lone 0xFF
// ends the text as "/w==".
TEST(Base64, EveryByteValueRoundsThroughTheAlphabet) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    const std::string text = encode(all);
    EXPECT_EQ(text.size(), base64_length(256));
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(text.substr(0, 8), "AAECAwQF");
    EXPECT_EQ(text.substr(text.size() - 4), "/w==");
}

// Six bits at a time, the plainest way there is.
std::string reference_base64(const std::string& bytes) {
    // Reads the input as one bit string, most significant bit first, takes six bits at a time with
    // bits past the end counted as zero, then pads to a multiple of four: "f" is 01100110, giving
    // 011001 'Z' and 100000 'g', then "==".
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t bit = 0; bit < bytes.size() * 8; bit += 6) {
        int value = 0;
        for (size_t b = bit; b < bit + 6; ++b) {
            const bool set = b < bytes.size() * 8 && (static_cast<unsigned char>(bytes[b / 8]) >> (7 - b % 8)) & 1;
            value = value * 2 + (set ? 1 : 0);
        }
        out += alphabet[value];
    }
    while (out.size() % 4 != 0) out += '=';
    return out;
}

TEST(Base64, AgreesWithTheBitByBitRuleAtEveryLengthAndOffset) {
    // A fixed seed gives the same data on every run, so a failure can be repeated.
    std::mt19937 rng(4096);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string data(5000, '\0');
    for (char& c : data) c = static_cast<char>(byte(rng));
    // Lengths around every block size the encoder may use, and starts that are
    // not aligned to anything.
    for (size_t length = 0; length < 200; ++length) {
        for (const size_t start : {size_t{0}, size_t{1}, size_t{5}, size_t{31}}) {
            const std::string piece = data.substr(start, length);
            ASSERT_EQ(encode(piece), reference_base64(piece)) << length << " from " << start;
        }
    }
    // 3071 to 3073 bytes sit around 3072 bytes, exactly 4096 characters, and 4999 is nearly the
    // whole data.
    for (const size_t length : {size_t{3071}, size_t{3072}, size_t{3073}, size_t{4999}}) {
        const std::string piece = data.substr(0, length);
        ASSERT_EQ(encode(piece), reference_base64(piece)) << length;
    }
}

struct FormatCase {
    std::string_view bytes;
    std::string_view format;
};

// Only the first bytes count: PNG wants eight bytes, and 0x89 followed by seven other bytes still
// counts; JPEG needs FF D8 FF, GIF "GIF8", BMP "BM", and any RIFF is taken for WebP; with no match
// the result is empty.
TEST(ImageFormat, FirstBytesDecide) {
    const FormatCase cases[] = {
        {"\x89PNG\r\n\x1a\n", "png"},
        {"\x89PNG\r\n\x1a", ""},  // too short for the PNG rule
        {"\x89xxxxxxx", "png"},
        {"\xFF\xD8\xFF", "jpeg"},
        {"\xFF\xD8", ""},
        {"\xFF\xD8\xFE\xFF", ""},
        {"GIF87a", "gif"},
        {"GIF89a", "gif"},
        {"GIF8", "gif"},
        {"GIFX", ""},
        {"GIF", ""},
        {"BM", "bmp"},
        {"B", ""},
        {"RIFF", "webp"},
        {"RIFF\x24\0\0\0WAVEfmt ", "webp"},
        {"RIF", ""},
        {"", ""},
        {"plain text", ""},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(detect_image_format(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.format)
            << ::testing::PrintToString(std::string(c.bytes));
    }
}

// A value may sit in a frame only if it is valid UTF-8 with no comma, equals sign or control
// character (C0, DEL, or C1 raw or encoded); empty values, semicolons, spaces and other non-ASCII
// text such as a no-break space pass.
TEST(FrameText, SafeValues) {
    const std::pair<std::string_view, bool> cases[] = {
        {"/home/user/pictures/cat.png", true},
        {"/tmp/with space/caf\xc3\xa9 \xc4\x81 \xe6\x97\xa5.png", true},
        {"fit", true},
        {"--inline", true},
        {"", true},
        {"a,b", false},
        {"a=b", false},
        {"a;b", true},
        {"a\x1b"
         "b",
         false},
        {"a\ab", false},
        {"a\nb", false},
        {"a\tb", false},
        {"a\x7f"
         "b",
         false},
        {"a\x9b"
         "b",
         false},  // raw C1
        {"a\xc2\x9b"
         "b",
         false},  // C1 written in UTF-8
        {"a\xc2\xa0"
         "b",
         true},  // no-break space, not a control
        {"a\xc0\x9b"
         "b",
         false},  // overlong form
        {"a\xe9"
         "b",
         false},  // not UTF-8
        {"a\xed\xa0\x80"
         "b",
         false},                       // surrogate
        {"a\xf4\x90\x80\x80", false},  // beyond U+10FFFF
        {"a\xe6\x97", false},          // cut short
    };
    for (const auto& [value, safe] : cases)
        EXPECT_EQ(is_frame_safe_value(value), safe) << ::testing::PrintToString(std::string(value));
}

// Each control character and each byte that is not valid UTF-8 becomes one '?', a two-byte encoded
// C1 included; frame separators stay as they are.
TEST(FrameText, PrintableNames) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"plain.png", "plain.png"},
        {"caf\xc3\xa9.png", "caf\xc3\xa9.png"},
        {"a\x1b[2Jb", "a?[2Jb"},
        {"a\xc2\x9d"
         "b",
         "a?b"},
        {"a\x9d"
         "b",
         "a?b"},
        {"a\xe9"
         "b",
         "a?b"},
        {"a,b=c;d", "a,b=c;d"},
        {"\r\n\t", "???"},
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(printable_name(name), shown);
}

// Works purely on the text: ".." above the root stays at the root, as in x/../../../../a.png from
// /home/u giving /a.png; an absolute path ignores the base, repeated and trailing slashes go, and
// "..." is an ordinary name.
TEST(AbsolutePath, NormalisedWithoutTouchingTheDisk) {
    const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
        {"/home/u", "a.png", "/home/u/a.png"},
        {"/home/u", "./a.png", "/home/u/a.png"},
        {"/home/u", "../v/a.png", "/home/v/a.png"},
        {"/home/u", "x/../../../../a.png", "/a.png"},
        {"/home/u", "x//y///a.png", "/home/u/x/y/a.png"},
        {"/home/u", "/abs/./b/../c.png", "/abs/c.png"},
        {"/home/u", "/", "/"},
        {"/", "a.png", "/a.png"},
        {"/home/u/", "dir/", "/home/u/dir"},
        {"/home/u", "...", "/home/u/..."},
    };
    for (const auto& [base, path, expected] : cases) EXPECT_EQ(normalise_path(base, path), expected) << path;
}

// The result starts from the process's working directory, which the test does not know, so only
// the leading '/' and the 14-character tail "/some/file.png" are checked.
TEST(AbsolutePath, RelativeToTheCurrentDirectory) {
    const std::optional<std::string> path = absolute_path("some/file.png");
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->front(), '/');
    EXPECT_EQ(path->substr(path->size() - 14), "/some/file.png");
    EXPECT_EQ(absolute_path("/x/../y.png"), "/y.png");
}

// whole_number takes plain decimal digits with an optional leading '-', inside [min, max] with
// both ends included; "-0" is refused when min is 0, and '+', blanks, hex, exponents, trailing
// letters and an empty text are refused.
TEST(CommandLine, WholeNumbers) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    const std::tuple<std::string, int32_t, std::optional<int32_t>> cases[] = {
        {"12", 0, 12},
        {"0", 0, 0},
        {"007", 0, 7},
        {"-1", kMin, -1},
        {"-1", 0, std::nullopt},
        {"-0", 0, std::nullopt},
        {"2147483647", 0, kMax},
        {"2147483648", 0, std::nullopt},
        {"-2147483648", kMin, kMin},
        {"-2147483649", kMin, std::nullopt},
        {"+5", 0, std::nullopt},
        {"  7", 0, std::nullopt},
        {"7 ", 0, std::nullopt},
        {"12abc", 0, std::nullopt},
        {"abc", 0, std::nullopt},
        {"", 0, std::nullopt},
        {"-", kMin, std::nullopt},
        {"0x10", 0, std::nullopt},
        {"1e3", 0, std::nullopt},
    };
    for (const auto& [text, min, value] : cases) EXPECT_EQ(whole_number(text, min, kMax), value) << text;
}

}  // namespace
}  // namespace kelvane::vistrel
