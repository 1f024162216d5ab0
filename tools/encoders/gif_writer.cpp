/*
 * Serialises a GifImage into a GIF89a stream: screen descriptor, optional global table, looping
 * and comment extensions, then per frame a graphic control extension, image descriptor, optional
 * local table and LZW data, and finally the trailer. TableSizeField turns a table length into its
 * three-bit field, and PutSubBlocks frames both the comment and the LZW output.
 */
#include "tools/encoders/gif_writer.h"

#include "tools/encoders/lzw.h"

#include <stdexcept>

namespace enc {
namespace {

// Finds f with entries equal to 2 << f, so 2 entries give 0 and 256 give 7; any other length
// throws.
int TableSizeField(std::size_t entries) {
    for (int f = 0; f < 8; ++f)
        if (entries == (std::size_t(2) << f)) return f;
    throw std::invalid_argument("GIF: colour table size is not a power of two from 2 to 256");
}

void PutTable(Bytes& out, const std::vector<Rgb>& table) {
    for (const Rgb& c : table) {
        PutU8(out, c.r);
        PutU8(out, c.g);
        PutU8(out, c.b);
    }
}

// Splits data into blocks of at most 255 bytes, each preceded by its length, and ends with a
// zero-length block. For example, 600 bytes become blocks of 255, 255 and 90, then 0, and empty
// data yields only the terminator.
void PutSubBlocks(Bytes& out, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        std::size_t n = size < 255 ? size : 255;
        PutU8(out, unsigned(n));
        out.insert(out.end(), data, data + n);
        data += n;
        size -= n;
    }
    PutU8(out, 0);
}

} // namespace

Bytes EncodeGif(const GifImage& image) {
    constexpr int kMinCodeSize = 8;
    Bytes out;
    PutText(out, "GIF89a");
    PutLe16(out, unsigned(image.width));
    PutLe16(out, unsigned(image.height));
    unsigned packed = 0x70; // colour resolution 8 bits
    if (!image.globalTable.empty()) packed |= 0x80u | unsigned(TableSizeField(image.globalTable.size()));
    PutU8(out, packed);
    PutU8(out, unsigned(image.backgroundIndex));
    PutU8(out, 0); // no pixel aspect ratio
    PutTable(out, image.globalTable);

    // Application extension: an 11-byte identifier, then one 3-byte sub-block holding id 1 and the
    // 16-bit loop count.
    PutU8(out, 0x21);
    PutU8(out, 0xFF);
    PutU8(out, 11);
    PutText(out, "NETSCAPE2.0");
    PutU8(out, 3);
    PutU8(out, 1);
    PutLe16(out, unsigned(image.loopCount));
    PutU8(out, 0);

    if (!image.comment.empty()) {
        PutU8(out, 0x21);
        PutU8(out, 0xFE);
        PutSubBlocks(out, reinterpret_cast<const std::uint8_t*>(image.comment.data()), image.comment.size());
    }

    for (const GifFrame& f : image.frames) {
        // Each frame must lie inside the screen and carry exactly width times height indices.
        if (f.width <= 0 || f.height <= 0 || f.left < 0 || f.top < 0 || f.left + f.width > image.width ||
            f.top + f.height > image.height || f.indices.size() != std::size_t(f.width) * f.height)
            throw std::invalid_argument("GIF: frame rectangle does not fit the screen");
        if (f.localTable.empty() && image.globalTable.empty())
            throw std::invalid_argument("GIF: frame without a colour table");
        PutU8(out, 0x21);
        PutU8(out, 0xF9);
        PutU8(out, 4);
        // Disposal occupies bits 2 to 4; bit 0 says whether the transparent index byte that
        // follows is meaningful.
        PutU8(out, unsigned((f.disposal & 7) << 2) | (f.transparentIndex >= 0 ? 1u : 0u));
        PutLe16(out, unsigned(f.delay));
        PutU8(out, f.transparentIndex >= 0 ? unsigned(f.transparentIndex) : 0u);
        PutU8(out, 0);

        PutU8(out, 0x2C);
        PutLe16(out, unsigned(f.left));
        PutLe16(out, unsigned(f.top));
        PutLe16(out, unsigned(f.width));
        PutLe16(out, unsigned(f.height));
        PutU8(out, f.localTable.empty() ? 0u : 0x80u | unsigned(TableSizeField(f.localTable.size())));
        PutTable(out, f.localTable);
        // Code size 8 gives an alphabet of 256, so every byte index is accepted by LzwEncode.
        PutU8(out, kMinCodeSize);
        Bytes codes = LzwEncode(f.indices.data(), f.indices.size(), kMinCodeSize);
        PutSubBlocks(out, codes.data(), codes.size());
    }
    PutU8(out, 0x3B);
    return out;
}

} // namespace enc
