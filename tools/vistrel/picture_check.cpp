#include "vistrel/picture_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "vistrel/image_format.h"

namespace kelvane::vistrel {
namespace {

constexpr const char* kAgain = "; copy or download it again";

std::string cut_short(std::string_view before) {
    return "it is cut short (the file ends " + std::string(before) + ")" + kAgain;
}

std::string damaged(std::string_view what) {
    return "it is damaged (" + std::string(what) + ")" + kAgain;
}

// The file a block at a time: the walks below look at a few bytes here and
// there, often close together, and one read a look would cost a system call
// for every GIF sub-block.
class ByteReader {
public:
    explicit ByteReader(const platform::InputFile& file) : file_(file), size_(file.size()) {}

    uint64_t size() const { return size_; }
    bool failed() const { return failed_; }

    // `count` bytes from `offset` into `out`; false when the file ends first.
    bool read(uint64_t offset, uint8_t* out, size_t count) {
        while (count > 0) {
            if (!load(offset)) return false;
            const size_t start = static_cast<size_t>(offset - block_start_);
            const size_t take = std::min(count, block_.size() - start);
            std::memcpy(out, block_.data() + start, take);
            out += take;
            offset += take;
            count -= take;
        }
        return true;
    }

    std::optional<uint8_t> byte(uint64_t offset) {
        uint8_t b = 0;
        if (!read(offset, &b, 1)) return std::nullopt;
        return b;
    }

private:
    static constexpr size_t kBlockBytes = 64 * 1024;

    // The block that holds `offset`; false past the end or after a failed read.
    bool load(uint64_t offset) {
        if (offset >= block_start_ && offset - block_start_ < block_.size()) return true;
        if (offset >= size_ || failed_) return false;
        block_.resize(kBlockBytes);
        const int64_t got = file_.read_at(offset, block_.data(), kBlockBytes);
        if (got < 0) failed_ = true;
        block_.resize(got > 0 ? static_cast<size_t>(got) : 0);
        block_start_ = offset;
        return !block_.empty();
    }

    const platform::InputFile& file_;
    uint64_t size_;
    std::vector<uint8_t> block_;
    uint64_t block_start_ = 0;
    bool failed_ = false;
};

uint32_t big_endian_32(const uint8_t* b) {
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
}

uint16_t big_endian_16(const uint8_t* b) {
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

uint32_t little_endian_32(const uint8_t* b) {
    return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

uint16_t little_endian_16(const uint8_t* b) {
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

// Signature, IHDR first, then chunk after chunk (length, type, data, CRC) up to IEND.
std::string png_problem(ByteReader& in) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t head[8] = {};
    if (!in.read(0, head, 8) || std::memcmp(head, kSignature, 8) != 0) return kNotAPicture;
    constexpr std::string_view kBefore = "before the PNG's IEND chunk";
    uint64_t offset = 8;
    for (bool first = true;; first = false) {
        uint8_t chunk[8] = {};
        if (!in.read(offset, chunk, 8)) return cut_short(kBefore);
        const uint32_t length = big_endian_32(chunk);
        const std::string_view type(reinterpret_cast<const char*>(chunk + 4), 4);
        if (length > 0x7FFFFFFFu) return damaged("a PNG chunk's length is out of range");
        if (first && type != "IHDR") return damaged("its first PNG chunk is not IHDR");
        const uint64_t end = offset + 12 + length;
        if (end > in.size()) return cut_short(kBefore);
        if (type == "IEND") return {};
        offset = end;
    }
}

// From the first byte after `offset`, the end marker (0xFF 0xD9): in the
// coded data 0xFF is always followed by 0 or a restart marker, so the pair
// stands for the end wherever it appears.
bool jpeg_end_follows(ByteReader& in, uint64_t offset) {
    bool after_ff = false;
    for (; offset < in.size(); ++offset) {
        const std::optional<uint8_t> b = in.byte(offset);
        if (!b) return false;
        if (after_ff && *b == 0xD9) return true;
        after_ff = *b == 0xFF;
    }
    return false;
}

// Marker segments from the start of image up to the start of scan, then the
// coded data up to the end marker.
std::string jpeg_problem(ByteReader& in) {
    constexpr std::string_view kBefore = "before the JPEG's end marker";
    uint64_t offset = 2;
    for (;;) {
        uint8_t marker[2] = {};
        if (!in.read(offset, marker, 2)) return cut_short(kBefore);
        if (marker[0] != 0xFF) return damaged("a JPEG marker is missing where one belongs");
        const uint8_t code = marker[1];
        if (code == 0xFF) {  // a fill byte before the marker
            ++offset;
            continue;
        }
        if (code == 0xD9) return damaged("the JPEG ends before its picture data");
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {  // markers without a length
            offset += 2;
            continue;
        }
        uint8_t length_bytes[2] = {};
        if (!in.read(offset + 2, length_bytes, 2)) return cut_short(kBefore);
        const uint16_t length = big_endian_16(length_bytes);
        if (length < 2) return damaged("a JPEG segment's length is out of range");
        const uint64_t end = offset + 2 + length;
        if (end > in.size()) return cut_short(kBefore);
        if (code == 0xDA) return jpeg_end_follows(in, end) ? std::string() : cut_short(kBefore);
        offset = end;
    }
}

// A colour table's bytes, as a GIF's flags byte announces it.
uint64_t gif_colour_table_bytes(uint8_t flags) {
    return (flags & 0x80) != 0 ? uint64_t{3} << ((flags & 7) + 1) : 0;
}

// Sub-blocks (a length byte, then that many bytes) up to the empty one; the
// offset after it, or nothing when the file ends first.
std::optional<uint64_t> skip_gif_sub_blocks(ByteReader& in, uint64_t offset) {
    for (;;) {
        const std::optional<uint8_t> length = in.byte(offset);
        if (!length) return std::nullopt;
        offset += uint64_t{1} + *length;
        if (*length == 0) return offset;
    }
}

// Header and screen descriptor, then extension and image blocks up to the trailer.
std::string gif_problem(ByteReader& in) {
    constexpr std::string_view kBefore = "before the GIF's trailer";
    uint8_t screen[13] = {};
    if (!in.read(0, screen, 13)) return cut_short(kBefore);
    uint64_t offset = 13 + gif_colour_table_bytes(screen[10]);
    for (;;) {
        const std::optional<uint8_t> kind = in.byte(offset);
        if (!kind) return cut_short(kBefore);
        std::optional<uint64_t> next;
        if (*kind == 0x3B) return {};
        if (*kind == 0x21) {  // extension: introducer, label, sub-blocks
            next = skip_gif_sub_blocks(in, offset + 2);
        } else if (*kind == 0x2C) {  // image: descriptor, colour table, code size, sub-blocks
            uint8_t descriptor[10] = {};
            if (!in.read(offset, descriptor, 10)) return cut_short(kBefore);
            next = skip_gif_sub_blocks(in, offset + 10 + gif_colour_table_bytes(descriptor[9]) + 1);
        } else {
            return damaged("a GIF block of unknown kind");
        }
        if (!next) return cut_short(kBefore);
        offset = *next;
    }
}

// The pixels the headers promise: rows of whole 32-bit words for the plain
// and bit-field kinds, the stated image size for compressed ones.
std::string bmp_problem(ByteReader& in) {
    constexpr std::string_view kBefore = "before the last of the BMP's pixels";
    uint8_t header[38] = {};
    if (!in.read(0, header, 18)) return cut_short(kBefore);
    const uint64_t pixels_at = little_endian_32(header + 10);
    const uint32_t info_size = little_endian_32(header + 14);
    if (info_size < 12) return damaged("the BMP's header size is out of range");
    uint64_t width = 0;
    uint64_t height = 0;
    uint32_t bits = 0;
    uint32_t compression = 0;
    uint64_t image_size = 0;
    if (info_size == 12) {
        if (!in.read(18, header + 18, 8)) return cut_short(kBefore);
        width = little_endian_16(header + 18);
        height = little_endian_16(header + 20);
        bits = little_endian_16(header + 24);
    } else {
        if (!in.read(18, header + 18, 12)) return cut_short(kBefore);
        const auto signed_width = static_cast<int32_t>(little_endian_32(header + 18));
        const auto signed_height = static_cast<int32_t>(little_endian_32(header + 22));
        // A negative height only turns the rows top first.
        width = static_cast<uint64_t>(signed_width < 0 ? -int64_t{signed_width} : signed_width);
        height = static_cast<uint64_t>(signed_height < 0 ? -int64_t{signed_height} : signed_height);
        bits = little_endian_16(header + 28);
        if (info_size >= 24) {
            if (!in.read(30, header + 30, 8)) return cut_short(kBefore);
            compression = little_endian_32(header + 30);
            image_size = little_endian_32(header + 34);
        }
    }
    if (bits == 0 || bits > 64) return damaged("the BMP's bits per pixel are out of range");
    const bool plain = compression == 0 || compression == 3 || compression == 6;
    uint64_t pixel_bytes = image_size;
    if (plain) {
        const uint64_t row_bytes = (width * bits + 31) / 32 * 4;  // below 2^38: no overflow
        if (height != 0 && row_bytes > (std::numeric_limits<uint64_t>::max() - pixels_at) / height) {
            return cut_short(kBefore);
        }
        pixel_bytes = row_bytes * height;
    }
    if (pixels_at + pixel_bytes > in.size()) return cut_short(kBefore);
    return {};
}

// "RIFF", the length of what follows, "WEBP": a RIFF file of another kind
// (a WAV sound) is no picture.
std::string webp_problem(ByteReader& in) {
    uint8_t header[12] = {};
    if (!in.read(0, header, 12)) return cut_short("inside the WebP's RIFF header");
    if (std::memcmp(header + 8, "WEBP", 4) != 0) return kNotAPicture;
    if (uint64_t{little_endian_32(header + 4)} + 8 > in.size()) {
        return cut_short("short of the length the WebP's RIFF header gives");
    }
    return {};
}

}  // namespace

std::string picture_problem(std::string_view format, const platform::InputFile& file) {
    ByteReader in(file);
    std::string problem;
    if (format == "png") problem = png_problem(in);
    else if (format == "jpeg") problem = jpeg_problem(in);
    else if (format == "gif") problem = gif_problem(in);
    else if (format == "bmp") problem = bmp_problem(in);
    else if (format == "webp") problem = webp_problem(in);
    else problem = kNotAPicture;
    // What looked like an end may only be where a read broke off.
    if (!problem.empty() && in.failed()) return "a read failed";
    return problem;
}

}  // namespace kelvane::vistrel
