/*
 * Parses GIF, 1-bit BMP and 8-bit RGBA PNG files back into plain structures, each through a
 * bounds-checked Reader. Every parser throws std::runtime_error on anything it does not accept,
 * trailing bytes included. ReadGif also composes each frame onto an RGBA screen as a viewer would.
 * ReadPng checks chunk CRCs, inflates the image data with zlib and undoes the row filters.
 */
#include "tools/treeart/decode.h"

#include "tools/encoders/lzw.h"
#include "tools/encoders/png_writer.h"

#include <cstdlib>
#include <stdexcept>
#include <zlib.h>

namespace art {
namespace {

// A cursor over a borrowed byte vector, so the vector must outlive the Reader; every read goes
// through Need, so a short file throws "file ends early" instead of reading past the end.
class Reader {
public:
    explicit Reader(const enc::Bytes& b) : b_(b) {}
    unsigned U8() {
        Need(1);
        return b_[pos_++];
    }
    // Low byte first; v is read in its own statement, so the two reads keep their order: bytes 34
    // 12 give 0x1234.
    unsigned Le16() {
        unsigned v = U8();
        return v | (U8() << 8);
    }
    std::uint32_t Le32() {
        std::uint32_t v = Le16();
        return v | (std::uint32_t(Le16()) << 16);
    }
    // High byte first, as PNG stores lengths and CRCs: 00 00 00 0D gives 13.
    std::uint32_t Be32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | U8();
        return v;
    }
    std::string Text(std::size_t n) {
        Need(n);
        std::string s(b_.begin() + long(pos_), b_.begin() + long(pos_ + n));
        pos_ += n;
        return s;
    }
    enc::Bytes Bytes(std::size_t n) {
        Need(n);
        enc::Bytes v(b_.begin() + long(pos_), b_.begin() + long(pos_ + n));
        pos_ += n;
        return v;
    }
    // GIF data comes as runs of a length byte followed by that many bytes, ended by a zero length;
    // the runs are joined, and an immediate zero gives an empty result.
    enc::Bytes SubBlocks() {
        enc::Bytes out;
        for (;;) {
            unsigned n = U8();
            if (n == 0) return out;
            enc::Bytes part = Bytes(n);
            out.insert(out.end(), part.begin(), part.end());
        }
    }
    std::size_t Pos() const { return pos_; }
    bool AtEnd() const { return pos_ == b_.size(); }

private:
    void Need(std::size_t n) const {
        if (pos_ + n > b_.size()) throw std::runtime_error("file ends early");
    }
    const enc::Bytes& b_;
    std::size_t pos_ = 0;
};

// A size field of s means 2 << s entries of three bytes each: 0 gives 2 colours, 7 gives 256.
std::vector<enc::Rgb> ReadTable(Reader& r, unsigned sizeField) {
    std::vector<enc::Rgb> t(std::size_t(2) << sizeField);
    for (enc::Rgb& c : t) {
        c.r = std::uint8_t(r.U8());
        c.g = std::uint8_t(r.U8());
        c.b = std::uint8_t(r.U8());
    }
    return t;
}

} // namespace

GifInfo ReadGif(const enc::Bytes& file) {
    Reader r(file);
    GifInfo g;
    g.version = r.Text(6);
    if (g.version != "GIF89a" && g.version != "GIF87a") throw std::runtime_error("not a GIF");
    g.width = int(r.Le16());
    g.height = int(r.Le16());
    unsigned packed = r.U8();
    g.backgroundIndex = int(r.U8());
    g.aspect = int(r.U8());
    if (packed & 0x80) g.globalTable = ReadTable(r, packed & 7);

    // Starts all zero, alpha included, so pixels no frame has painted stay transparent.
    std::vector<std::uint8_t> screen(std::size_t(g.width) * g.height * 4, 0);
    // Control-extension values gather here until the next image descriptor takes them, and are
    // then reset, so each extension applies to one frame; gceCount tells how many preceded it.
    GifInfo::Frame pending;
    bool trailer = false;
    while (!trailer) {
        unsigned intro = r.U8();
        if (intro == 0x3B) {
            trailer = true;
        } else if (intro == 0x21) {
            unsigned label = r.U8();
            if (label == 0xF9) {
                enc::Bytes data = r.SubBlocks();
                if (data.size() != 4) throw std::runtime_error("graphic control extension of wrong size");
                ++pending.gceCount;
                // Disposal is bits 2–4, user input bit 1, transparency bit 0; the delay is
                // little-endian.
                pending.disposal = (data[0] >> 2) & 7;
                pending.userInput = (data[0] & 2) != 0;
                pending.hasTransparency = (data[0] & 1) != 0;
                pending.delay = data[1] | (data[2] << 8);
                pending.transparentIndex = data[3];
            } else if (label == 0xFF) {
                enc::Bytes data = r.SubBlocks();
                // Only a NETSCAPE2.0 block with sub-block id 1 sets the loop count, which
                // otherwise stays −1.
                if (data.size() >= 14 && std::string(data.begin(), data.begin() + 11) == "NETSCAPE2.0" &&
                    data[11] == 1) {
                    g.loopCount = data[12] | (data[13] << 8);
                    g.loopBeforeFirstFrame = g.frames.empty();
                }
            } else if (label == 0xFE) {
                enc::Bytes data = r.SubBlocks();
                g.comments.emplace_back(data.begin(), data.end());
                // Cleared as soon as any comment follows a frame.
                if (!g.frames.empty()) g.commentsBeforeFirstFrame = false;
            } else {
                r.SubBlocks();
            }
        } else if (intro == 0x2C) {
            GifInfo::Frame f = pending;
            pending = GifInfo::Frame{};
            f.left = int(r.Le16());
            f.top = int(r.Le16());
            f.width = int(r.Le16());
            f.height = int(r.Le16());
            unsigned p = r.U8();
            f.interlaced = (p & 0x40) != 0;
            if (p & 0x80) f.localTable = ReadTable(r, p & 7);
            f.minCodeSize = int(r.U8());
            enc::Bytes codes = r.SubBlocks();
            // Checked before decoding, so the composing loops below never write outside the
            // screen.
            if (f.left + f.width > g.width || f.top + f.height > g.height)
                throw std::runtime_error("frame off the screen");
            f.indices =
                enc::LzwDecode(codes.data(), codes.size(), f.minCodeSize, std::size_t(f.width) * f.height);
            // A local table, when present, takes the place of the global one.
            const std::vector<enc::Rgb>& table = f.localTable.empty() ? g.globalTable : f.localTable;
            if (table.empty()) throw std::runtime_error("frame without a colour table");

            // Compose the frame, then apply its disposal for the next one.
            std::vector<std::uint8_t> before = screen;
            for (int y = 0; y < f.height; ++y)
                for (int x = 0; x < f.width; ++x) {
                    unsigned idx = f.indices[std::size_t(y) * f.width + x];
                    // A transparent pixel leaves what is already on the screen; the table bound is
                    // checked only after this, so a transparent index may lie beyond the table.
                    if (f.hasTransparency && idx == unsigned(f.transparentIndex)) continue;
                    if (idx >= table.size()) throw std::runtime_error("index outside the colour table");
                    std::uint8_t* px = &screen[(std::size_t(f.top + y) * g.width + f.left + x) * 4];
                    px[0] = table[idx].r;
                    px[1] = table[idx].g;
                    px[2] = table[idx].b;
                    px[3] = 255;
                }
            // Recorded after composing and before disposal: what is shown while this frame is on
            // screen.
            g.screens.push_back(screen);
            // Disposal 2 clears the frame's rectangle to transparent zero, disposal 3 restores the
            // saved screen, and any other value leaves the screen as it is.
            if (f.disposal == 2) {
                for (int y = 0; y < f.height; ++y)
                    for (int x = 0; x < f.width; ++x) {
                        std::uint8_t* px = &screen[(std::size_t(f.top + y) * g.width + f.left + x) * 4];
                        px[0] = px[1] = px[2] = px[3] = 0;
                    }
            } else if (f.disposal == 3) {
                screen = before;
            }
            g.frames.push_back(std::move(f));
        } else {
            throw std::runtime_error("unknown block in GIF");
        }
    }
    if (!r.AtEnd()) throw std::runtime_error("bytes after the GIF trailer");
    return g;
}

// Reads the header fields in file order and requires the pixels to start right after the two-entry
// table.
BmpInfo ReadMonoBmp(const enc::Bytes& file) {
    Reader r(file);
    BmpInfo b;
    if (r.Text(2) != "BM") throw std::runtime_error("not a BMP");
    b.fileSize = r.Le32();
    b.reserved = r.Le32();
    b.offset = r.Le32();
    b.headerSize = r.Le32();
    b.width = std::int32_t(r.Le32());
    b.height = std::int32_t(r.Le32());
    b.planes = int(r.Le16());
    b.bitCount = int(r.Le16());
    b.compression = r.Le32();
    b.imageSize = r.Le32();
    b.xppm = std::int32_t(r.Le32());
    b.yppm = std::int32_t(r.Le32());
    b.coloursUsed = r.Le32();
    b.coloursImportant = r.Le32();
    b.table[0] = r.Le32();
    b.table[1] = r.Le32();
    if (b.bitCount != 1 || b.width <= 0 || b.height <= 0 || r.Pos() != b.offset)
        throw std::runtime_error("not a plain 1-bit BMP");
    // Rows are padded to whole 4-byte words: width 10 gives 4 bytes, width 33 gives 8.
    const std::size_t stride = std::size_t(b.width + 31) / 32 * 4;
    b.white.resize(std::size_t(b.width) * b.height);
    for (int row = 0; row < b.height; ++row) {
        enc::Bytes line = r.Bytes(stride);
        // The file stores rows bottom-up, so its first row becomes the last row of white.
        int y = b.height - 1 - row;
        for (int x = 0; x < b.width; ++x)
            b.white[std::size_t(y) * b.width + x] = (line[x / 8] >> (7 - x % 8)) & 1;
        // Any set bit in a row's padding marks the file as having non-zero padding.
        for (std::size_t bit = std::size_t(b.width); bit < stride * 8; ++bit)
            if ((line[bit / 8] >> (7 - bit % 8)) & 1) b.paddingZero = false;
    }
    if (!r.AtEnd()) throw std::runtime_error("bytes after the BMP pixels");
    return b;
}

PngInfo ReadPng(const enc::Bytes& file) {
    Reader r(file);
    static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    enc::Bytes s = r.Bytes(8);
    if (!std::equal(s.begin(), s.end(), sig)) throw std::runtime_error("not a PNG");
    PngInfo p;
    enc::Bytes idat;
    for (;;) {
        std::uint32_t len = r.Be32();
        // Taken before the type because the CRC covers type and data, len + 4 bytes.
        std::size_t start = r.Pos();
        std::string type = r.Text(4);
        enc::Bytes data = r.Bytes(len);
        std::uint32_t crc = r.Be32();
        if (crc != enc::PngCrc(file.data() + start, len + 4))
            throw std::runtime_error("PNG chunk CRC mismatch");
        p.chunks.push_back(type);
        if (type == "IHDR") {
            if (len != 13) throw std::runtime_error("IHDR of wrong size");
            p.width = int((data[0] << 24) | (data[1] << 16) | (data[2] << 8) | data[3]);
            p.height = int((data[4] << 24) | (data[5] << 16) | (data[6] << 8) | data[7]);
            p.bitDepth = data[8];
            p.colourType = data[9];
            p.compression = data[10];
            p.filter = data[11];
            p.interlace = data[12];
        } else if (type == "IDAT") {
            // Image data may be split over several chunks and is joined before inflating; chunks
            // other than IHDR, IDAT and IEND are only listed.
            idat.insert(idat.end(), data.begin(), data.end());
        } else if (type == "IEND") {
            break;
        }
    }
    if (!r.AtEnd()) throw std::runtime_error("bytes after IEND");
    if (p.bitDepth != 8 || p.colourType != 6 || p.interlace != 0) throw std::runtime_error("not 8-bit RGBA");
    const std::size_t stride = std::size_t(p.width) * 4;
    // Each row is one filter byte followed by its pixels: width 2, height 3 gives 3 × (8 + 1) = 27
    // bytes.
    enc::Bytes raw((stride + 1) * p.height);
    uLongf rawLen = uLongf(raw.size());
    if (uncompress(raw.data(), &rawLen, idat.data(), uLong(idat.size())) != Z_OK || rawLen != raw.size())
        throw std::runtime_error("PNG image data does not inflate to the picture size");
    p.rgba.resize(stride * p.height);
    for (int y = 0; y < p.height; ++y) {
        unsigned filter = raw[(stride + 1) * y];
        const std::uint8_t* in = &raw[(stride + 1) * y + 1];
        std::uint8_t* out = &p.rgba[stride * y];
        // up is the previous row already unfiltered; a and c lie one pixel, 4 bytes, to the left
        // and count as 0 at the row's start or on the first row.
        const std::uint8_t* up = y > 0 ? out - stride : nullptr;
        for (std::size_t i = 0; i < stride; ++i) {
            int a = i >= 4 ? out[i - 4] : 0, b = up ? up[i] : 0, c = (up && i >= 4) ? up[i - 4] : 0;
            int pred = 0;
            switch (filter) {
            case 0: break;
            case 1: pred = a; break;
            case 2: pred = b; break;
            case 3: pred = (a + b) / 2; break;
            case 4: {
                int pp = a + b - c, pa = std::abs(pp - a), pb = std::abs(pp - b), pc = std::abs(pp - c);
                // Ties go to a, then b, then c.
                pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                break;
            }
            default: throw std::runtime_error("unknown PNG filter");
            }
            // The sum wraps modulo 256: in 250 with prediction 10 gives 4.
            out[i] = std::uint8_t(in[i] + pred);
        }
    }
    return p;
}

} // namespace art
