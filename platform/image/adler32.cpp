#include "platform/image/adler32.h"

#include "platform/sse2.h"

namespace plat {
namespace {

constexpr std::uint32_t kBase = 65521;
// The most bytes whose sums cannot overflow 32 bits before the modulo is taken.
constexpr std::size_t kMaxRun = 5552;

#if TREE_SSE2
std::uint32_t HorizontalSum(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return std::uint32_t(_mm_cvtsi128_si32(v));
}
#endif

} // namespace

std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* data, std::size_t size) {
    std::uint32_t s1 = adler & 0xFFFF;
    std::uint32_t s2 = adler >> 16;
    while (size > 0) {
        std::size_t run = size < kMaxRun ? size : kMaxRun;
        size -= run;
#if TREE_SSE2
        // Per 16-byte block: s2 gains 16 * s1 (s1 as it was before the block) plus the
        // bytes weighted 16 .. 1; s1 gains the bytes' sum.
        std::size_t blocks = run / 16;
        if (blocks > 0) {
            const __m128i zero = _mm_setzero_si128();
            const __m128i weightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
            const __m128i weightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
            __m128i sums = zero;     // bytes so far in this run, in two 64-bit lanes
            __m128i prefixes = zero; // the sums before each block, added up
            __m128i weighted = zero;
            for (std::size_t b = 0; b < blocks; ++b, data += 16) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
                prefixes = _mm_add_epi32(prefixes, sums);
                sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
                weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weightsLow));
                weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weightsHigh));
            }
            std::uint64_t bytes = blocks * 16;
            std::uint64_t t2 = s2 + std::uint64_t(s1) * bytes + 16 * std::uint64_t(HorizontalSum(prefixes)) +
                               HorizontalSum(weighted);
            s1 += HorizontalSum(sums);
            s2 = std::uint32_t(t2 % kBase);
            run -= blocks * 16;
        }
#endif
        for (std::size_t i = 0; i < run; ++i) {
            s1 += data[i];
            s2 += s1;
        }
        data += run;
        s1 %= kBase;
        s2 %= kBase;
    }
    return (s2 << 16) | s1;
}

} // namespace plat
