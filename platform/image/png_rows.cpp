/*
 * Turns one unfiltered PNG scanline into 8-bit BGRA pixels, and for colour types 4 and 6 also
 * writes a row of separate alpha bytes. SelectRowConverter picks one converter by colour type and
 * bit depth. Every converter has the same signature and reads the RowContext the decoder filled in
 * beforehand: its lookup table serves palette and low-depth greyscale rows, and its key fields
 * hold the one tRNS colour that becomes transparent. Converters for images without an alpha
 * channel ignore the alpha pointer, so it may be null for them.
 */
#include "platform/image/png_rows.h"

#include <cstring>

#include "platform/sse2.h"

namespace plat::png {
namespace {

// Samples of 16 bits are stored big-endian, most significant byte first.
inline unsigned Be16(const std::uint8_t* p) { return (unsigned(p[0]) << 8) | p[1]; }

// Palette images and greyscale up to 8 bits: unpack the indices, look them up.
template <unsigned Depth>
void ConvertIndexed(const std::uint8_t* src, std::uint8_t* bgra, std::uint8_t*, std::size_t width,
                    const RowContext& ctx) {
    if constexpr (Depth == 8) {
        for (std::size_t x = 0; x < width; ++x)
            std::memcpy(bgra + x * 4, ctx.lut[src[x]], 4);
    } else {
        constexpr unsigned perByte = 8 / Depth;
        constexpr unsigned mask = (1u << Depth) - 1;
        std::size_t x = 0;
        // Whole bytes first, then the last partial byte.
        for (; x + perByte <= width; x += perByte) {
            unsigned byte = *src++;
            for (unsigned k = 0; k < perByte; ++k) {
                // Pixels are packed from the high bits down. At depth 2 the shifts for k = 0..3
                // are 6, 4, 2, 0, so the byte 0xE4 gives indices 3, 2, 1, 0.
                unsigned idx = (byte >> (8 - Depth * (k + 1))) & mask;
                std::memcpy(bgra + (x + k) * 4, ctx.lut[idx], 4);
            }
        }
        // A width that is not a multiple of perByte ends in a byte whose low bits are padding, and
        // only its first width - x pixels are read. For example, width 5 at depth 4 reads just the
        // high nibble of the third byte.
        if (x < width) {
            unsigned byte = *src;
            for (unsigned k = 0; x < width; ++k, ++x) {
                unsigned idx = (byte >> (8 - Depth * (k + 1))) & mask;
                std::memcpy(bgra + x * 4, ctx.lut[idx], 4);
            }
        }
    }
}

void ConvertGray16(const std::uint8_t* src, std::uint8_t* bgra, std::uint8_t*, std::size_t width,
                   const RowContext& ctx) {
    for (std::size_t x = 0; x < width; ++x, src += 2, bgra += 4) {
        unsigned v = Be16(src);
        std::uint8_t g = Reduce16(v);
        bgra[0] = g;
        bgra[1] = g;
        bgra[2] = g;
        // The key is compared with the full 16-bit sample before reduction, so only an exact
        // 16-bit match turns transparent.
        bgra[3] = v == ctx.keyR ? 0 : 255;
    }
}

void ConvertRgb8(const std::uint8_t* src, std::uint8_t* bgra, std::uint8_t*, std::size_t width,
                 const RowContext& ctx) {
    // An 8-bit sample is at most 0xFF, so a red key above that can never match and the per-pixel
    // comparison is skipped.
    if (ctx.keyR > 0xFF) {
        for (std::size_t x = 0; x < width; ++x, src += 3, bgra += 4) {
            bgra[0] = src[2];
            bgra[1] = src[1];
            bgra[2] = src[0];
            bgra[3] = 255;
        }
        return;
    }
    for (std::size_t x = 0; x < width; ++x, src += 3, bgra += 4) {
        bool key = src[0] == ctx.keyR && src[1] == ctx.keyG && src[2] == ctx.keyB;
        bgra[0] = src[2];
        bgra[1] = src[1];
        bgra[2] = src[0];
        bgra[3] = key ? 0 : 255;
    }
}

void ConvertRgb16(const std::uint8_t* src, std::uint8_t* bgra, std::uint8_t*, std::size_t width,
                  const RowContext& ctx) {
    for (std::size_t x = 0; x < width; ++x, src += 6, bgra += 4) {
        unsigned r = Be16(src), g = Be16(src + 2), b = Be16(src + 4);
        bool key = r == ctx.keyR && g == ctx.keyG && b == ctx.keyB;
        bgra[0] = Reduce16(b);
        bgra[1] = Reduce16(g);
        bgra[2] = Reduce16(r);
        bgra[3] = key ? 0 : 255;
    }
}

void ConvertGrayAlpha8(const std::uint8_t* src, std::uint8_t* bgra, std::uint8_t* alpha, std::size_t width,
                       const RowContext&) {
    for (std::size_t x = 0; x < width; ++x, src += 2, bgra += 4) {
        bgra[0] = src[0];
        bgra[1] = src[0];
        bgra[2] = src[0];
        bgra[3] = src[1];
        alpha[x] = src[1];
    }
}

void ConvertGrayAlpha16(const std::uint8_t* src, std::uint8_t* bgra, std::uint8_t* alpha, std::size_t width,
                        const RowContext&) {
    for (std::size_t x = 0; x < width; ++x, src += 4, bgra += 4) {
        std::uint8_t g = Reduce16(Be16(src));
        std::uint8_t a = Reduce16(Be16(src + 2));
        bgra[0] = g;
        bgra[1] = g;
        bgra[2] = g;
        bgra[3] = a;
        alpha[x] = a;
    }
}

void ConvertRgba8(const std::uint8_t* src, std::uint8_t* bgra, std::uint8_t* alpha, std::size_t width,
                  const RowContext&) {
    std::size_t x = 0;
#if TREE_SSE2
    // Four pixels at a time: red and blue change places within each 32-bit pixel, and
    // the alpha bytes are packed out for the alpha rows.
    const __m128i greenAlpha = _mm_set1_epi32(int(0xFF00FF00u));
    const __m128i low = _mm_set1_epi32(0xFF);
    for (; x + 4 <= width; x += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x * 4));
        // Within each little-endian 32-bit lane the source bytes are R, G, B, A. Green and alpha
        // stay in place, byte 2 moves down to byte 0, and byte 0 moves up to byte 2.
        __m128i swapped = _mm_or_si128(_mm_and_si128(v, greenAlpha),
                                       _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low),
                                                    _mm_slli_epi32(_mm_and_si128(v, low), 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bgra + x * 4), swapped);
        // Each lane's alpha ends up in its low byte. The two packs narrow it to 16 and then 8 bits
        // without saturating, since the value is at most 255, which leaves the four alphas in
        // order in the lowest 32 bits.
        __m128i a = _mm_srli_epi32(v, 24);
        a = _mm_packs_epi32(a, a);
        a = _mm_packus_epi16(a, a);
        int four = _mm_cvtsi128_si32(a);
        std::memcpy(alpha + x, &four, 4);
    }
#endif
    // Finishes the pixels the vector loop left over, or converts the whole row when SSE2 is off.
    for (; x < width; ++x) {
        const std::uint8_t* s = src + x * 4;
        std::uint8_t* d = bgra + x * 4;
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = s[3];
        alpha[x] = s[3];
    }
}

void ConvertRgba16(const std::uint8_t* src, std::uint8_t* bgra, std::uint8_t* alpha, std::size_t width,
                   const RowContext&) {
    for (std::size_t x = 0; x < width; ++x, src += 8, bgra += 4) {
        std::uint8_t a = Reduce16(Be16(src + 6));
        bgra[0] = Reduce16(Be16(src + 4));
        bgra[1] = Reduce16(Be16(src + 2));
        bgra[2] = Reduce16(Be16(src));
        bgra[3] = a;
        alpha[x] = a;
    }
}

} // namespace

RowConverter SelectRowConverter(unsigned colorType, unsigned bitDepth) {
    switch (colorType) {
    case 0:
    case 3:
        switch (bitDepth) {
        case 1: return ConvertIndexed<1>;
        case 2: return ConvertIndexed<2>;
        case 4: return ConvertIndexed<4>;
        case 8: return ConvertIndexed<8>;
        // Palette images have no 16-bit depth, so only greyscale gets a converter here.
        case 16: return colorType == 0 ? ConvertGray16 : nullptr;
        }
        return nullptr;
    case 2: return bitDepth == 8 ? ConvertRgb8 : bitDepth == 16 ? ConvertRgb16 : nullptr;
    case 4: return bitDepth == 8 ? ConvertGrayAlpha8 : bitDepth == 16 ? ConvertGrayAlpha16 : nullptr;
    case 6: return bitDepth == 8 ? ConvertRgba8 : bitDepth == 16 ? ConvertRgba16 : nullptr;
    }
    // Callers must pass a pair that passed DecodePng's header checks: every pair those checks
    // accept gets a converter, and DecodePng calls the result without testing for null.
    return nullptr;
}

} // namespace plat::png
