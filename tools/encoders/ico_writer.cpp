/*
 * Writes an ICO file: a 6-byte header, one 16-byte directory entry per image, then each image
 * body. A body is a 40-byte info header, bottom-up 24-bit BGR rows, then the 1-bit AND mask.
 * Bodies are encoded before the directory so that each entry can record its body's size and
 * offset.
 */
#include "tools/encoders/ico_writer.h"

#include <stdexcept>

namespace enc {
namespace {

Bytes EncodeImage(const IconImage& img) {
    const int n = img.size;
    if (n <= 0 || n > 256 || img.colour.size() != std::size_t(n) * n ||
        img.transparent.size() != img.colour.size())
        throw std::invalid_argument("ICO: image does not match its size");
    // Both strides round up to 4 bytes. For size 5, the 15 colour bytes pad to 16 and each mask
    // row takes 4, so the pixel data is (16 + 4) * 5 = 100 bytes.
    const std::size_t colourStride = (std::size_t(n) * 3 + 3) / 4 * 4;
    const std::size_t maskStride = (std::size_t(n) + 31) / 32 * 4;
    Bytes out;
    PutLe32(out, 40);
    PutLe32(out, std::uint32_t(n));
    PutLe32(out, std::uint32_t(n * 2)); // colour rows and mask rows together
    PutLe16(out, 1);
    PutLe16(out, 24);
    PutLe32(out, 0);
    PutLe32(out, std::uint32_t((colourStride + maskStride) * n));
    PutLe32(out, 0);
    PutLe32(out, 0);
    PutLe32(out, 0);
    PutLe32(out, 0);
    for (int y = n - 1; y >= 0; --y) {
        std::size_t start = out.size();
        for (int x = 0; x < n; ++x) {
            std::size_t i = std::size_t(y) * n + x;
            // Transparent pixels hold black so that the XOR step leaves the screen as it is.
            Rgb c = img.transparent[i] ? Rgb{} : img.colour[i];
            PutU8(out, c.b);
            PutU8(out, c.g);
            PutU8(out, c.r);
        }
        out.resize(start + colourStride, 0);
    }
    for (int y = n - 1; y >= 0; --y) {
        Bytes row(maskStride, 0);
        // Mask bits run most significant first, so x = 9 sets 0x40 in byte 1.
        for (int x = 0; x < n; ++x)
            if (img.transparent[std::size_t(y) * n + x]) row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

} // namespace

Bytes EncodeIco(const std::vector<IconImage>& images) {
    Bytes out;
    PutLe16(out, 0);
    PutLe16(out, 1);
    PutLe16(out, unsigned(images.size()));
    std::vector<Bytes> bodies;
    for (const IconImage& img : images)
        bodies.push_back(EncodeImage(img));
    // The first body starts after the header and the directory; with two images that is 6 + 32 =
    // 38.
    std::uint32_t offset = std::uint32_t(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        // The byte field cannot hold 256, so 0 stands for it.
        unsigned dim = images[i].size >= 256 ? 0u : unsigned(images[i].size);
        PutU8(out, dim);
        PutU8(out, dim);
        PutU8(out, 0); // no colour table
        PutU8(out, 0);
        PutLe16(out, 1);
        PutLe16(out, 24);
        PutLe32(out, std::uint32_t(bodies[i].size()));
        PutLe32(out, offset);
        offset += std::uint32_t(bodies[i].size());
    }
    for (const Bytes& b : bodies)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

} // namespace enc
