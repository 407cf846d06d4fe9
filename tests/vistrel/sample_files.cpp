#include "tests/vistrel/sample_files.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vistrel_test {
namespace {

std::vector<uint8_t> filler(size_t size) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = 0x9E3779B9u ^ static_cast<uint32_t>(size);
    for (uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

void put_big_endian_32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

void put_little_endian(std::vector<uint8_t>& out, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

void put_text(std::vector<uint8_t>& out, size_t at, std::string_view text) {
    std::copy(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

// Signature, IHDR, one ancillary chunk of filler, IEND (CRCs are not checked).
void make_png(std::vector<uint8_t>& out) {
    constexpr size_t kFixed = 8 + 25 + 12 + 12;
    const size_t text = out.size() - kFixed;
    put_big_endian_32(out, 8, 13);
    put_text(out, 12, "IHDR");
    put_big_endian_32(out, 33, static_cast<uint32_t>(text));
    put_text(out, 37, "tEXt");
    const size_t end = out.size() - 12;
    put_big_endian_32(out, end, 0);
    put_text(out, end + 4, "IEND");
}

// Start of image, an APP0 segment, a start of scan whose data holds no 0xFF,
// end of image.
void make_jpeg(std::vector<uint8_t>& out) {
    const size_t app_length = std::min<size_t>(out.size() - 10, 0xFFFF);
    put_little_endian(out, 0, 0xE0FFD8FF, 4);
    out[4] = static_cast<uint8_t>(app_length >> 8);
    out[5] = static_cast<uint8_t>(app_length);
    const size_t scan = 4 + app_length;
    out[scan] = 0xFF;
    out[scan + 1] = 0xDA;
    out[scan + 2] = 0;
    out[scan + 3] = 2;
    for (size_t i = scan + 4; i + 2 < out.size(); ++i) out[i] = std::min<uint8_t>(out[i], 0xFE);
    out[out.size() - 2] = 0xFF;
    out[out.size() - 1] = 0xD9;
}

// Header, screen descriptor without a colour table, one comment extension
// whose sub-blocks take the filler, trailer.
void make_gif(std::vector<uint8_t>& out) {
    out[10] = 0;
    out[13] = 0x21;
    out[14] = 0xFE;
    size_t at = 15;
    size_t left = out.size() - at - 2;  // the blocks' bytes, before the empty block and the trailer
    // No block is one byte long: a length byte of 0 would end the extension there.
    if (left == 1) ADD_FAILURE() << "no whole GIF of " << out.size() << " bytes is made here";
    while (left > 0) {
        size_t length = std::min<size_t>(255, left - 1);
        if (left - 1 - length == 1) --length;  // a lone byte left over could be no block
        out[at] = static_cast<uint8_t>(length);
        at += 1 + length;
        left -= 1 + length;
    }
    out[at] = 0;
    out[at + 1] = 0x3B;
}

// File header, a 40-byte information header, one row of 8-bit pixels.
void make_bmp(std::vector<uint8_t>& out) {
    constexpr size_t kHeaders = 54;
    put_little_endian(out, 2, static_cast<uint32_t>(out.size()), 4);
    put_little_endian(out, 10, kHeaders, 4);
    put_little_endian(out, 14, 40, 4);
    put_little_endian(out, 18, static_cast<uint32_t>((out.size() - kHeaders) / 4 * 4), 4);
    put_little_endian(out, 22, 1, 4);
    put_little_endian(out, 28, 8, 2);
    put_little_endian(out, 30, 0, 4);
}

void make_webp(std::vector<uint8_t>& out) {
    put_little_endian(out, 4, static_cast<uint32_t>(out.size() - 8), 4);
    put_text(out, 8, "WEBP");
}

bool starts(std::string_view magic, std::string_view with) {
    return magic.substr(0, with.size()) == with;
}

}  // namespace

std::vector<uint8_t> file_bytes(std::string_view magic, size_t size) {
    std::vector<uint8_t> bytes = filler(size);
    struct Kind {
        std::string_view magic;
        size_t smallest;
        void (*make)(std::vector<uint8_t>&);
    };
    static constexpr Kind kKinds[] = {{kPngMagic, 57, make_png},
                                      {"\xFF\xD8\xFF", 12, make_jpeg},
                                      {"GIF8", 17, make_gif},
                                      {"BM", 54, make_bmp},
                                      {"RIFF", 12, make_webp}};
    for (const Kind& kind : kKinds) {
        if (!starts(magic, kind.magic)) continue;
        if (size < kind.smallest) {
            ADD_FAILURE() << "a whole picture after " << ::testing::PrintToString(std::string(magic)) << " takes "
                          << kind.smallest << " bytes at least, not " << size;
            break;
        }
        kind.make(bytes);
        break;
    }
    std::copy_n(magic.begin(), std::min(magic.size(), size), bytes.begin());
    return bytes;
}

}  // namespace vistrel_test
