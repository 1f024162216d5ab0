/*
 * Builds a 1-bit BMP file in memory from a top-down flag mask. It writes a 14-byte file header, a
 * 40-byte info header and a two-entry colour table, then the rows bottom-up with one bit per
 * pixel, most significant bit first.
 */
#include "tools/encoders/bmp_writer.h"

#include <stdexcept>

namespace enc {

Bytes EncodeMonoBmp(int width, int height, const std::vector<bool>& white) {
    if (width <= 0 || height <= 0 || white.size() != std::size_t(width) * height)
        throw std::invalid_argument("BMP: mask does not match the size");
    // Each row is padded to whole 32-bit words, so width 10 gives 4 bytes and width 33 gives 8.
    const std::uint32_t stride = std::uint32_t((width + 31) / 32 * 4);
    const std::uint32_t imageSize = stride * std::uint32_t(height);
    const std::uint32_t offset = 14 + 40 + 8;
    Bytes out;
    PutText(out, "BM");
    PutLe32(out, offset + imageSize);
    PutLe16(out, 0);
    PutLe16(out, 0);
    PutLe32(out, offset);

    PutLe32(out, 40);
    PutLe32(out, std::uint32_t(width));
    PutLe32(out, std::uint32_t(height)); // positive: bottom-up
    PutLe16(out, 1);
    PutLe16(out, 1);
    PutLe32(out, 0);
    PutLe32(out, imageSize);
    // 3780 pixels per metre is about 96 dots per inch.
    PutLe32(out, 3780);
    PutLe32(out, 3780);
    PutLe32(out, 2);
    PutLe32(out, 0);
    PutLe32(out, 0x00000000); // black
    PutLe32(out, 0x00FFFFFF); // white

    for (int y = height - 1; y >= 0; --y) {
        Bytes row(stride, 0);
        for (int x = 0; x < width; ++x)
            if (white[std::size_t(y) * width + x]) row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

} // namespace enc
