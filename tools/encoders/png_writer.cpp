/*
 * Encodes an RGBA picture as PNG: it builds the IHDR and text chunks, chooses a filter per row,
 * and compresses all filtered rows with zlib in one deflate call. PutChunk frames each part with
 * its length and a CRC over type and data. PngCrc wraps zlib's crc32 so that a caller can chain it
 * over pieces.
 */
#include "tools/encoders/png_writer.h"

#include <cstdlib>
#include <stdexcept>
#include <zlib.h>

namespace enc {
namespace {

// The CRC covers the type and the data but not the length, so start is taken after the length is
// written.
void PutChunk(Bytes& out, const char* type, const Bytes& data) {
    PutBe32(out, std::uint32_t(data.size()));
    std::size_t start = out.size();
    PutText(out, type);
    out.insert(out.end(), data.begin(), data.end());
    PutBe32(out, PngCrc(out.data() + start, out.size() - start));
}

// Predicts from left a, above b and upper-left c, picking whichever is nearest a + b - c, with
// ties going to a, then b. For a = 10, b = 20, c = 15, p is 15 and c is returned.
int Paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Filters every row with each of the five filters and keeps the one with the smallest
// sum of absolute signed bytes, the usual heuristic.
Bytes FilterRows(int width, int height, const std::vector<std::uint8_t>& rgba) {
    const std::size_t stride = std::size_t(width) * 4;
    Bytes out;
    out.reserve((stride + 1) * height);
    Bytes candidate(stride), best(stride);
    for (int y = 0; y < height; ++y) {
        // Neighbours lie one pixel (4 bytes) back; on the first row or first pixel they count as
        // 0.
        const std::uint8_t* row = rgba.data() + stride * y;
        const std::uint8_t* up = y > 0 ? row - stride : nullptr;
        long bestScore = -1;
        int bestFilter = 0;
        for (int f = 0; f < 5; ++f) {
            long score = 0;
            for (std::size_t i = 0; i < stride; ++i) {
                int a = i >= 4 ? row[i - 4] : 0;
                int b = up ? up[i] : 0;
                int c = (up && i >= 4) ? up[i - 4] : 0;
                int pred = 0;
                switch (f) {
                case 1: pred = a; break;
                case 2: pred = b; break;
                case 3: pred = (a + b) / 2; break;
                case 4: pred = Paeth(a, b, c); break;
                default: break;
                }
                // The residue wraps modulo 256; the score reads it as signed, so 250 counts as 6.
                std::uint8_t v = std::uint8_t(row[i] - pred);
                candidate[i] = v;
                score += v < 128 ? v : 256 - v;
            }
            // Strict less-than keeps the lower-numbered filter on a tie; the swap leaves the
            // winner in best while candidate is reused.
            if (bestScore < 0 || score < bestScore) {
                bestScore = score;
                bestFilter = f;
                best.swap(candidate);
            }
        }
        out.push_back(std::uint8_t(bestFilter));
        out.insert(out.end(), best.begin(), best.end());
    }
    return out;
}

Bytes DeflateAll(const Bytes& raw) {
    z_stream zs{};
    // Level 9, a 15-bit window with the zlib wrapper that PNG requires, and memory level 9.
    if (deflateInit2(&zs, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound sizes the buffer so that one Z_FINISH call can complete the stream.
    Bytes out(deflateBound(&zs, uLong(raw.size())));
    zs.next_in = const_cast<Bytef*>(raw.data());
    zs.avail_in = uInt(raw.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    int rc = deflate(&zs, Z_FINISH);
    std::size_t produced = out.size() - zs.avail_out;
    // The stream is freed before the result is checked, so a failed deflate still releases it.
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
    out.resize(produced);
    return out;
}

} // namespace

std::uint32_t PngCrc(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
    return std::uint32_t(crc32(crc, data, uInt(size)));
}

Bytes EncodePngRgba(int width, int height, const std::vector<std::uint8_t>& rgba,
                    const std::vector<PngText>& texts) {
    if (width <= 0 || height <= 0 || rgba.size() != std::size_t(width) * height * 4)
        throw std::invalid_argument("PNG: pixel buffer does not match the size");
    Bytes out;
    const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    out.insert(out.end(), signature, signature + 8);

    Bytes ihdr;
    PutBe32(ihdr, std::uint32_t(width));
    PutBe32(ihdr, std::uint32_t(height));
    PutU8(ihdr, 8); // bit depth
    PutU8(ihdr, 6); // truecolour with alpha
    PutU8(ihdr, 0); // deflate
    PutU8(ihdr, 0); // adaptive filtering
    PutU8(ihdr, 0); // not interlaced
    PutChunk(out, "IHDR", ihdr);

    for (const PngText& t : texts) {
        Bytes data;
        PutText(data, t.keyword);
        PutU8(data, 0);
        // iTXt adds a compression flag, a compression method and two empty null-terminated strings
        // before the text.
        if (t.international) {
            PutU8(data, 0); // not compressed
            PutU8(data, 0); // compression method
            PutU8(data, 0); // empty language tag
            PutU8(data, 0); // empty translated keyword
        }
        PutText(data, t.text);
        PutChunk(out, t.international ? "iTXt" : "tEXt", data);
    }

    PutChunk(out, "IDAT", DeflateAll(FilterRows(width, height, rgba)));
    PutChunk(out, "IEND", {});
    return out;
}

} // namespace enc
