#include "tallyo/log/line_scanner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "tallyo/log/log_markers.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace kelvane::plugin::tallyo {
namespace {

// One block fills a uint64_t mask exactly, one bit per byte.
constexpr size_t kBlock = 64;

// Bit i of each mask stands for byte i of a block.
struct BlockMasks {
    uint64_t newline = 0;
    uint64_t key = 0;      // a letter a marker hangs on
    uint64_t unusual = 0;  // NUL, or a byte beyond ASCII
};

#if defined(__x86_64__) || defined(__i386__)
uint64_t mask_of(__m128i matches) {
    // movemask returns an int; going through uint32_t keeps a set top bit, as in a 32-bit AVX2
    // mask, from sign-extending into the upper half once widened and shifted.
    return static_cast<uint32_t>(_mm_movemask_epi8(matches));
}

BlockMasks block_masks_sse2(const char* p) {
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i e = _mm_set1_epi8('E'), w = _mm_set1_epi8('W'), i = _mm_set1_epi8('I'), d = _mm_set1_epi8('D');
    const __m128i zero = _mm_setzero_si128();
    BlockMasks m;
    for (unsigned k = 0; k < kBlock / 16; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i key = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, e), _mm_cmpeq_epi8(v, w)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, i), _mm_cmpeq_epi8(v, d)));
        // Each 16-byte piece fills its own 16 bits: piece k=2 covers bytes 32-47, so its bits
        // shift up by 32.
        m.newline |= mask_of(_mm_cmpeq_epi8(v, newline)) << (16 * k);
        m.key |= mask_of(key) << (16 * k);
        // The top bit of each byte is its own mask: bytes beyond ASCII.
        m.unusual |= (mask_of(v) | mask_of(_mm_cmpeq_epi8(v, zero))) << (16 * k);
    }
    return m;
}

__attribute__((target("avx2"))) uint64_t mask_of(__m256i matches) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(matches));
}

// The same with 32 bytes at a time, where the processor has it.
__attribute__((target("avx2"))) BlockMasks block_masks_avx2(const char* p) {
    const __m256i newline = _mm256_set1_epi8('\n');
    const __m256i e = _mm256_set1_epi8('E'), w = _mm256_set1_epi8('W');
    const __m256i i = _mm256_set1_epi8('I'), d = _mm256_set1_epi8('D');
    const __m256i zero = _mm256_setzero_si256();
    BlockMasks m;
    for (unsigned k = 0; k < kBlock / 32; ++k) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
        const __m256i key = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, e), _mm256_cmpeq_epi8(v, w)),
                                            _mm256_or_si256(_mm256_cmpeq_epi8(v, i), _mm256_cmpeq_epi8(v, d)));
        m.newline |= mask_of(_mm256_cmpeq_epi8(v, newline)) << (32 * k);
        m.key |= mask_of(key) << (32 * k);
        m.unusual |= (mask_of(v) | mask_of(_mm256_cmpeq_epi8(v, zero))) << (32 * k);
    }
    return m;
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");

BlockMasks block_masks(const char* p) {
    return block_masks_sse2(p);
}
#else
BlockMasks block_masks(const char* p) {
    BlockMasks m;
    for (size_t k = 0; k < kBlock; ++k) {
        const auto c = static_cast<unsigned char>(p[k]);
        const uint64_t bit = uint64_t{1} << k;
        if (c == '\n') m.newline |= bit;
        if (is_marker_key(static_cast<char>(c))) m.key |= bit;
        if (c == 0 || c >= 0x80) m.unusual |= bit;
    }
    return m;
}
#endif

// The last, partial block: copied into a block of line feeds (which end no
// line past the text, as they are masked off).
BlockMasks tail_masks(const char* p, size_t count) {
    char padded[kBlock];
    std::memset(padded, '\n', sizeof padded);
    std::memcpy(padded, p, count);
    BlockMasks m = block_masks(padded);
    // Example: count 10 gives inside 0x3FF, bytes 0-9; 64 is kept apart because shifting a 64-bit
    // one by 64 is undefined.
    const uint64_t inside = count == kBlock ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
    m.newline &= inside;
    m.key &= inside;
    m.unusual &= inside;
    return m;
}

size_t count_newlines(std::string_view text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Where a scan is: kept in locals while it runs, not in the scanner, so the
// compiler need not write them back after every line it appends.
struct ScanState {
    size_t block = 0;
    size_t line_start = 0;
    int best = kNoMarker;
};

void append_line(std::string_view text, std::vector<LogLine>& out, size_t start, size_t end, int best) {
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Grows by a quarter plus 1024 entries rather than leaving growth to push_back: a capacity of
    // 4096 becomes 6144.
    if (out.size() == out.capacity()) out.reserve(out.capacity() + out.capacity() / 4 + 1024);
    out.push_back(LogLine{line, marker_level(best)});
}

// Masks is a template argument, so each instantiation can inline its mask function into the loop.
template <BlockMasks (*Masks)(const char*)>
bool scan_blocks(std::string_view text, std::vector<LogLine>& out, ScanState& state, bool stop_at_unusual) {
    const char* const base = text.data();
    const size_t size = text.size();
    size_t block = state.block, line_start = state.line_start;
    int best = state.best;
    bool stopped = false;
    for (; block < size; block += kBlock) {
        const size_t left = size - block;
        // Only a final block shorter than 64 bytes goes through the padded copy, so no vector load
        // reads past the text.
        const BlockMasks m = left >= kBlock ? Masks(base + block) : tail_masks(base + block, left);
        // The whole block is left unscanned: block stays at its start, while line_start and best
        // keep the unfinished line, so a later run rescans this block from there.
        if (stop_at_unusual && m.unusual != 0) {
            stopped = true;
            break;
        }
        uint64_t newlines = m.newline;
        uint64_t keys = m.key;
        for (;;) {
            // The key letters before the next line feed belong to the current line.
            const uint64_t before = newlines != 0 ? (newlines & (~newlines + 1)) - 1 : ~uint64_t{0};
            // Marker 0 is the lowest possible, so once best reaches 0 no later key letter can
            // change it and the lookups stop.
            for (uint64_t k = keys & before; k != 0 && best != 0; k &= k - 1) {
                best = std::min(best, marker_at_key(text, block + static_cast<unsigned>(__builtin_ctzll(k))));
            }
            keys &= ~before;
            if (newlines == 0) break;
            const size_t end = block + static_cast<unsigned>(__builtin_ctzll(newlines));
            append_line(text, out, line_start, end, best);
            best = kNoMarker;
            line_start = end + 1;
            newlines &= newlines - 1;
        }
    }
    // A text ending in a line feed leaves line_start equal to size, so no empty last line is
    // added; a stopped scan keeps its partial line for the next run.
    if (!stopped && line_start < size) {
        append_line(text, out, line_start, size, best);
        best = kNoMarker;
        line_start = size;
    }
    state = ScanState{block, line_start, best};
    return !stopped;
}

#if defined(__x86_64__) || defined(__i386__)
// flatten inlines the whole scan into this AVX2-targeted function, so the AVX2 mask code is
// compiled inline with that instruction set.
__attribute__((target("avx2"), flatten)) bool scan_avx2(std::string_view text, std::vector<LogLine>& out,
                                                        ScanState& state, bool stop_at_unusual) {
    return scan_blocks<block_masks_avx2>(text, out, state, stop_at_unusual);
}
#endif

__attribute__((flatten)) bool scan_plain(std::string_view text, std::vector<LogLine>& out, ScanState& state,
                                         bool stop_at_unusual) {
    return scan_blocks<block_masks>(text, out, state, stop_at_unusual);
}

}  // namespace

// Members go into locals for the scan and are written back after, so a second call resumes where
// the first stopped.
bool LineScanner::run(bool stop_at_unusual) {
    ScanState state{block_, line_start_, best_};
#if defined(__x86_64__) || defined(__i386__)
    const bool done =
        kHasAvx2 ? scan_avx2(text_, out_, state, stop_at_unusual) : scan_plain(text_, out_, state, stop_at_unusual);
#else
    const bool done = scan_plain(text_, out_, state, stop_at_unusual);
#endif
    block_ = state.block;
    line_start_ = state.line_start;
    best_ = state.best;
    return done;
}

size_t estimated_line_count(std::string_view text) {
    constexpr size_t kSample = 64 * 1024;
    constexpr size_t kSamples = 4;
    // Up to 256 KiB every line feed is counted; the +1 is a last line without one.
    if (text.size() <= kSample * kSamples) return count_newlines(text) + 1;
    size_t sampled_lines = 0;
    for (size_t s = 0; s < kSamples; ++s) {
        // Four 64 KiB samples spread from start to end: for a 1 MiB text, at 0, 327680, 655360 and
        // 983040, the last ending at the text's end.
        const size_t at = (text.size() - kSample) / (kSamples - 1) * s;
        sampled_lines += count_newlines(text.substr(at, kSample));
    }
    // Lines per sampled byte, scaled to the whole size.
    const double per_byte = static_cast<double>(sampled_lines + 1) / static_cast<double>(kSample * kSamples);
    // A few percent over the estimate: less than one growth step would cost.
    return static_cast<size_t>(per_byte * static_cast<double>(text.size()) * 1.04) + 64;
}

}  // namespace kelvane::plugin::tallyo
