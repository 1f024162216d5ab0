// Decoder behaviour on small fixtures made by the test encoder.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/error.h"
#include "platform/image/png_decoder.h"
#include "tests/host/png/png_test_encoder.h"

using pngtest::Bytes;

namespace {

// Holds the pixel bytes as ints so that mismatches print as numbers and compare with the defaulted
// ==.
struct Bgra {
    int b, g, r, a;
    bool operator==(const Bgra&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Bgra& p) {
    return os << "B" << p.b << " G" << p.g << " R" << p.r << " A" << p.a;
}

// Reads the four bytes at (x, y) in the bitmap's B, G, R, A order.
Bgra PixelAt(const plat::PngImage& img, int x, int y) {
    const std::uint8_t* p = img.bitmap.At(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// Decodes with default PngLimits unless a test passes its own.
plat::PngImage Decode(const Bytes& b, const plat::PngLimits& limits = {}) {
    return plat::DecodePng(b.data(), b.size(), limits);
}

// ---- colours of every colour type and bit depth -------------------------------------

struct ColourCase {
    const char* name;
    int colorType, depth;
    std::vector<std::uint32_t> samples; // one row, as many pixels as `expected`
    Bytes plte, trns;
    std::vector<Bgra> expected;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class PngColours : public ::testing::TestWithParam<ColourCase> {};

// Builds a one-row image whose width is the number of expected pixels, then decodes the encoder's
// output.
TEST_P(PngColours, DecodeToExpectedBgra) {
    const ColourCase& c = GetParam();
    pngtest::Image im;
    im.width = std::uint32_t(c.expected.size());
    im.height = 1;
    im.colorType = c.colorType;
    im.depth = c.depth;
    im.samples = c.samples;
    im.plte = c.plte;
    im.trns = c.trns;
    plat::PngImage img = Decode(pngtest::Encode(im));
    EXPECT_EQ(img.info.colorType, c.colorType);
    EXPECT_EQ(img.info.bitDepth, c.depth);
    ASSERT_EQ(img.bitmap.width, int(c.expected.size()));
    for (std::size_t x = 0; x < c.expected.size(); ++x)
        EXPECT_EQ(PixelAt(img, int(x), 0), c.expected[x]) << "pixel " << x;
    // Only colour types 4 and 6 carry an alpha channel of their own. For the other types the
    // decoder reports no alpha plane and AlphaRow returns null, even when a tRNS key gives a pixel
    // alpha 0 in the bitmap.
    if (c.colorType == 4 || c.colorType == 6) {
        ASSERT_TRUE(img.HasAlphaChannel());
        for (std::size_t x = 0; x < c.expected.size(); ++x)
            EXPECT_EQ(img.AlphaRow(0)[x], c.expected[x].a);
    } else {
        EXPECT_FALSE(img.HasAlphaChannel());
        EXPECT_EQ(img.AlphaRow(0), nullptr);
    }
}

// Four entries as R, G, B triples: red, green, blue and (10, 20, 30); an index of 4 or more lies
// past the palette.
const Bytes kPalette = {255, 0, 0, /**/ 0, 255, 0, /**/ 0, 0, 255, /**/ 10, 20, 30};

// Expected pixels are B, G, R, A. Small depths scale by 255 / (2^depth - 1), so gray2 maps 1 to 85
// and gray4 maps 5 to 85. 16-bit samples reduce to 8 bits, with 0x1234 giving 18. Grey and RGB
// tRNS bodies hold 16-bit big-endian keys, so {0, 2} is grey 2, and only matching pixels get alpha
// 0. A palette tRNS lists alphas by index, and later entries stay opaque: in palette8 index 0 gets
// 128, index 1 gets 0 and index 2 stays 255.
INSTANTIATE_TEST_SUITE_P(
    AllTypes, PngColours,
    ::testing::Values(
        // Odd widths leave a partly used last byte for the small depths.
        ColourCase{
            "gray1", 0, 1, {0, 1, 1}, {}, {}, {{0, 0, 0, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}}},
        ColourCase{"gray2",
                   0,
                   2,
                   {0, 1, 2, 3, 2},
                   {},
                   {},
                   {{0, 0, 0, 255},
                    {85, 85, 85, 255},
                    {170, 170, 170, 255},
                    {255, 255, 255, 255},
                    {170, 170, 170, 255}}},
        ColourCase{
            "gray4", 0, 4, {0, 5, 15}, {}, {}, {{0, 0, 0, 255}, {85, 85, 85, 255}, {255, 255, 255, 255}}},
        ColourCase{"gray8",
                   0,
                   8,
                   {0, 127, 255},
                   {},
                   {},
                   {{0, 0, 0, 255}, {127, 127, 127, 255}, {255, 255, 255, 255}}},
        ColourCase{"gray16",
                   0,
                   16,
                   {0x0000, 0x8080, 0xFFFF, 0x1234},
                   {},
                   {},
                   {{0, 0, 0, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}, {18, 18, 18, 255}}},
        ColourCase{"gray2_key", 0, 2, {1, 2}, {}, {0, 2}, {{85, 85, 85, 255}, {170, 170, 170, 0}}},
        ColourCase{"gray8_key", 0, 8, {127, 128}, {}, {0, 127}, {{127, 127, 127, 0}, {128, 128, 128, 255}}},
        // The key is compared at full precision, before the reduction to 8 bits.
        ColourCase{
            "gray16_key", 0, 16, {0x1234, 0x1235}, {}, {0x12, 0x34}, {{18, 18, 18, 0}, {18, 18, 18, 255}}},
        ColourCase{"rgb8", 2, 8, {10, 20, 30, 255, 128, 0}, {}, {}, {{30, 20, 10, 255}, {0, 128, 255, 255}}},
        ColourCase{"rgb8_key",
                   2,
                   8,
                   {10, 20, 30, 10, 20, 31},
                   {},
                   {0, 10, 0, 20, 0, 30},
                   {{30, 20, 10, 0}, {31, 20, 10, 255}}},
        ColourCase{"rgb16", 2, 16, {0xFFFF, 0x0000, 0x8080}, {}, {}, {{128, 0, 255, 255}}},
        ColourCase{
            "rgb16_key", 2, 16, {1, 2, 3, 1, 2, 4}, {}, {0, 1, 0, 2, 0, 3}, {{0, 0, 0, 0}, {0, 0, 0, 255}}},
        // Index 4 lies past the four-entry palette: opaque black.
        ColourCase{"palette1",
                   3,
                   1,
                   {1, 0, 1},
                   kPalette,
                   {},
                   {{0, 255, 0, 255}, {0, 0, 255, 255}, {0, 255, 0, 255}}},
        ColourCase{"palette2",
                   3,
                   2,
                   {3, 2, 1},
                   kPalette,
                   {},
                   {{30, 20, 10, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}}},
        ColourCase{"palette4",
                   3,
                   4,
                   {2, 4, 3},
                   kPalette,
                   {128},
                   {{255, 0, 0, 255}, {0, 0, 0, 255}, {30, 20, 10, 255}}},
        ColourCase{"palette8",
                   3,
                   8,
                   {0, 1, 2, 3, 200},
                   kPalette,
                   {128, 0},
                   {{0, 0, 255, 128}, {0, 255, 0, 0}, {255, 0, 0, 255}, {30, 20, 10, 255}, {0, 0, 0, 255}}},
        ColourCase{"grayalpha8", 4, 8, {100, 50, 0, 255}, {}, {}, {{100, 100, 100, 50}, {0, 0, 0, 255}}},
        ColourCase{"grayalpha16",
                   4,
                   16,
                   {0xFFFF, 0x0101, 0x0000, 0xFEFF},
                   {},
                   {},
                   {{255, 255, 255, 1}, {0, 0, 0, 254}}},
        ColourCase{"rgba8", 6, 8, {10, 20, 30, 40, 255, 0, 0, 0}, {}, {}, {{30, 20, 10, 40}, {0, 0, 255, 0}}},
        ColourCase{"rgba16", 6, 16, {0x0A0A, 0x1414, 0x1E1E, 0x2828}, {}, {}, {{30, 20, 10, 40}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- filters ---------------------------------------------------------------------------

struct FilterCase {
    const char* name;
    int colorType, depth;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class PngFilters : public ::testing::TestWithParam<FilterCase> {};

// Rows filtered with every filter type in turn must come back as the original
// samples, for every pixel size the unfilter loops are specialised for.
TEST_P(PngFilters, EveryFilterTypeRestoresTheSamples) {
    const FilterCase& c = GetParam();
    pngtest::Image im;
    im.width = 13;
    im.height = 11;
    im.colorType = c.colorType;
    im.depth = c.depth;
    // The encoder filters the rows with these types, while plain below uses type 0 alone; both
    // files must decode to the same bitmap and the same alpha plane.
    im.filters = {0, 1, 2, 3, 4, 4, 3, 2, 1};
    // A fixed seed keeps the random samples, and so any failure, the same on every run.
    std::mt19937 rng(1234);
    unsigned ch = pngtest::ChannelsOf(c.colorType);
    for (std::size_t i = 0; i < std::size_t(im.width) * im.height * ch; ++i)
        im.samples.push_back(rng() & ((1u << c.depth) - 1));
    pngtest::Image plain = im;
    plain.filters = {0};
    plat::PngImage filtered = Decode(pngtest::Encode(im));
    plat::PngImage reference = Decode(pngtest::Encode(plain));
    EXPECT_EQ(filtered.bitmap.pixels, reference.bitmap.pixels);
    EXPECT_EQ(filtered.alpha, reference.alpha);
    // The unfiltered reference itself holds the samples.
    if (c.colorType == 6 && c.depth == 8) {
        EXPECT_EQ(reference.bitmap.At(0, 0)[2], im.samples[0]);
    }
}

// The cases cover pixels smaller than a byte (gray2) and pixels of 1, 2, 3, 4, 6 and 8 bytes.
INSTANTIATE_TEST_SUITE_P(PixelSizes, PngFilters,
                         ::testing::Values(FilterCase{"gray2", 0, 2}, FilterCase{"gray8", 0, 8},
                                           FilterCase{"grayalpha8", 4, 8}, FilterCase{"rgb8", 2, 8},
                                           FilterCase{"rgba8", 6, 8}, FilterCase{"rgb16", 2, 16},
                                           FilterCase{"rgba16", 6, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// A 4 x 3 RGBA image with distinct samples.
pngtest::Image SmallRgba() {
    pngtest::Image im;
    im.width = 4;
    im.height = 3;
    im.colorType = 6;
    // The 48 samples are 4 x 3 pixels of four channels; i * 5 runs up to 235, so every sample
    // differs and fits in 8 bits.
    for (int i = 0; i < 48; ++i)
        im.samples.push_back(std::uint32_t(i * 5));
    return im;
}

// ---- rows and alpha ---------------------------------------------------------------------

TEST(PngAlphaRows, TopRowIsRowZeroAndBottomRowIsLast) {
    pngtest::Image im;
    im.width = 3;
    im.height = 4;
    im.colorType = 6;
    // The alpha of pixel (x, y) is 1 + y * 3 + x, so row 0 holds 1 to 3 and row 3 holds 10 to 12,
    // while green is y * 10.
    for (std::uint32_t y = 0; y < im.height; ++y)
        for (std::uint32_t x = 0; x < im.width; ++x)
            im.samples.insert(im.samples.end(), {x * 10, y * 10, 0, 1 + y * 3 + x});
    plat::PngImage img = Decode(pngtest::Encode(im));
    ASSERT_TRUE(img.HasAlphaChannel());
    EXPECT_EQ(img.AlphaRow(0)[0], 1);  // top-left
    EXPECT_EQ(img.AlphaRow(3)[2], 12); // bottom-right
    // Row 1 starts at 1 + 3 = 4, so AlphaRow counts rows from the top, as the bitmap does.
    EXPECT_EQ(img.AlphaRow(1)[0], 4);
    EXPECT_EQ(img.bitmap.At(0, 0)[3], 1);
    EXPECT_EQ(img.bitmap.At(2, 3)[3], 12);
    EXPECT_EQ(img.bitmap.At(2, 3)[1], 30); // green carries the row
}

// The image data may be split over any number of IDAT chunks, even empty ones.
TEST(PngChunks, ImageDataSplitOverManyIdatChunks) {
    pngtest::Image im;
    im.width = 5;
    im.height = 5;
    im.colorType = 2;
    for (int i = 0; i < 75; ++i)
        im.samples.push_back(std::uint32_t(i * 3));
    // After an empty IDAT, the compressed stream is cut into one-byte IDAT chunks; the decoder
    // must join them into the same pixels as a normally encoded file.
    Bytes z = pngtest::ImageData(im);
    Bytes png = pngtest::Signature();
    pngtest::PutChunk(png, "IHDR", pngtest::Ihdr(5, 5, 8, 2));
    pngtest::PutChunk(png, "IDAT", {});
    for (std::uint8_t b : z)
        pngtest::PutChunk(png, "IDAT", {b});
    pngtest::PutChunk(png, "IEND", {});
    EXPECT_EQ(Decode(png).bitmap.pixels, Decode(pngtest::Encode(im)).bitmap.pixels);
}

// Damage that the decoder tolerates by its documented policies.
TEST(PngTolerated, BadAncillaryCrcAndBytesAfterIendAreIgnored) {
    // The reference is the same image encoded normally, with no tEXt and nothing after IEND.
    Bytes ref = pngtest::Encode(SmallRgba());
    Bytes b = pngtest::Signature();
    pngtest::PutChunk(b, "IHDR", pngtest::Ihdr(4, 3, 8, 6));
    pngtest::PutChunk(b, "tEXt", {'k', 0, 'v'});
    // PutChunk appends the chunk at the end, so the final byte is its CRC; flipping it damages an
    // ancillary chunk, which the decoder skips rather than rejects.
    b[b.size() - 1] ^= 0xFF; // the tEXt CRC
    pngtest::PutChunk(b, "IDAT", pngtest::ImageData(SmallRgba()));
    pngtest::PutChunk(b, "IEND", {});
    // Four trailing bytes after IEND must not stop the decode either.
    b.insert(b.end(), {'j', 'u', 'n', 'k'});
    EXPECT_EQ(Decode(b).bitmap.pixels, Decode(ref).bitmap.pixels);
}

// ---- malformed input ----------------------------------------------------------------------

// Builds a file from IHDR fields and the chunks after IHDR.
Bytes Build(const Bytes& ihdr, const std::vector<std::pair<std::string, Bytes>>& chunks) {
    // Starts from the signature and IHDR so that each case adds only the chunks it needs; no IEND
    // is appended unless a case lists one.
    Bytes png = pngtest::Signature();
    pngtest::PutChunk(png, "IHDR", ihdr);
    for (const auto& [type, data] : chunks)
        pngtest::PutChunk(png, type, data);
    return png;
}

Bytes ValidIdat() { return pngtest::ImageData(SmallRgba()); }
Bytes SmallIhdr() { return pngtest::Ihdr(4, 3, 8, 6); }

struct MalformedCase {
    const char* name;
    // A plain function pointer, so the capture-less lambdas below convert to it.
    Bytes (*make)();
    const char* message; // the whole error text
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class PngMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(PngMalformed, IsRejectedWithItsMessage) {
    Bytes b = GetParam().make();
    try {
        Decode(b);
        FAIL() << "accepted";
    } catch (const plat::Error& e) {
        // EXPECT_STREQ compares the whole message, so a changed wording fails the case just as a
        // wrong error does.
        EXPECT_STREQ(e.what(), GetParam().message);
    }
}

// SmallRgba encoded in full: the signature, a 25-byte IHDR chunk at byte 8, the IDAT chunk at byte
// 33 and a 12-byte IEND at the end. The cases below damage the file at those offsets.
Bytes Valid() { return pngtest::Encode(SmallRgba()); }

INSTANTIATE_TEST_SUITE_P(
    Cases, PngMalformed,
    ::testing::Values(
        MalformedCase{"empty", [] { return Bytes{}; }, "PNG: not a PNG file (bad signature)"},
        MalformedCase{"bad_signature",
                      [] {
                          Bytes b = Valid();
                          // Any change inside the eight signature bytes is rejected before any
                          // chunk is read.
                          b[1] = 'Q';
                          return b;
                      },
                      "PNG: not a PNG file (bad signature)"},
        MalformedCase{"signature_only", [] { return pngtest::Signature(); },
                      "PNG: file is truncated (no IEND chunk)"},
        MalformedCase{"truncated_in_header",
                      [] {
                          Bytes b = Valid();
                          // The signature plus 5 bytes, fewer than the 8 bytes of a chunk's length
                          // and type.
                          b.resize(8 + 5);
                          return b;
                      },
                      "PNG: file is truncated inside a chunk header"},
        MalformedCase{"truncated_in_idat",
                      [] {
                          Bytes b = Valid();
                          // Dropping 20 bytes removes the 12-byte IEND and the last 8 bytes of
                          // IDAT, so the IDAT length now reaches past the end of the file.
                          b.resize(b.size() - 20);
                          return b;
                      },
                      "PNG: chunk 'IDAT' runs past the end of the file"},
        MalformedCase{"no_iend",
                      [] {
                          Bytes b = Valid();
                          // Exactly the 12-byte IEND chunk goes, leaving a file whose chunks are
                          // all whole.
                          b.resize(b.size() - 12);
                          return b;
                      },
                      "PNG: file is truncated (no IEND chunk)"},
        MalformedCase{"length_past_end",
                      [] {
                          Bytes b = Valid();
                          // Byte 33 is the high byte of the big-endian IDAT length; setting the
                          // next byte to 0x10 makes the length at least 0x100000, far beyond the
                          // file.
                          b[33 + 1] = 0x10;
                          return b;
                      },
                      "PNG: chunk 'IDAT' runs past the end of the file"},
        MalformedCase{"length_over_2g",
                      [] {
                          Bytes b = Valid();
                          // Setting its top bit gives a length of 2^31 or more, above the largest
                          // a PNG chunk may declare, and this is reported as invalid rather than
                          // as running past the end.
                          b[33] = 0x80;
                          return b;
                      },
                      "PNG: chunk 'IDAT' has an invalid length"},
        MalformedCase{"bad_ihdr_crc",
                      [] {
                          Bytes b = Valid();
                          // 8 bytes of signature, plus 8 of length and type, plus 13 of data,
                          // lands on the first byte of the IHDR CRC.
                          b[8 + 8 + 13] ^= 1;
                          return b;
                      },
                      "PNG: CRC error in chunk 'IHDR'"},
        MalformedCase{"bad_idat_crc",
                      [] {
                          Bytes b = Valid();
                          // 8 + 25 + 8 is the first data byte of IDAT; changing it leaves the CRC
                          // stored for the old data, and the CRC error is reported rather than a
                          // zlib one.
                          b[8 + 25 + 8] ^= 0x40;
                          return b;
                      },
                      "PNG: CRC error in chunk 'IDAT'"},
        MalformedCase{"ihdr_not_first",
                      [] {
                          Bytes b = pngtest::Signature();
                          // One valid chunk ahead of IHDR is enough; nothing after IHDR is needed
                          // to raise the error.
                          pngtest::PutChunk(b, "tEXt", {'a', 0});
                          pngtest::PutChunk(b, "IHDR", SmallIhdr());
                          return b;
                      },
                      "PNG: first chunk is not IHDR"},
        MalformedCase{"second_ihdr",
                      [] {
                          return Build(SmallIhdr(), {{"IHDR", SmallIhdr()}});
                      },
                      "PNG: more than one IHDR chunk"},
        MalformedCase{"ihdr_length",
                      [] {
                          Bytes h = SmallIhdr();
                          // Dropping the last field leaves 12 bytes of IHDR data; PutChunk writes
                          // a CRC over what it is given, so only the length is wrong.
                          h.pop_back();
                          return Build(h, {});
                      },
                      "PNG: IHDR chunk has length 12, expected 13"},
        MalformedCase{"zero_width",
                      [] {
                          // A full set of following chunks shows that the zero width alone causes
                          // the rejection.
                          return Build(pngtest::Ihdr(0, 3, 8, 6), {{"IDAT", ValidIdat()}, {"IEND", {}}});
                      },
                      "PNG: image width and height must not be zero"},
        MalformedCase{"colour_type_5", [] { return Build(pngtest::Ihdr(4, 3, 8, 5), {}); },
                      "PNG: invalid colour type 5"},
        MalformedCase{"depth_4_rgb", [] { return Build(pngtest::Ihdr(4, 3, 4, 2), {}); },
                      "PNG: invalid bit depth 4 for colour type 2"},
        MalformedCase{"depth_16_palette", [] { return Build(pngtest::Ihdr(4, 3, 16, 3), {}); },
                      "PNG: invalid bit depth 16 for colour type 3"},
        MalformedCase{"compression_1",
                      [] {
                          Bytes h = SmallIhdr();
                          // In IHDR data, width and height take 4 bytes each, then come depth and
                          // colour type, then compression at index 10, filter method at 11 and
                          // interlace at 12.
                          h[10] = 1;
                          return Build(h, {});
                      },
                      "PNG: unknown compression method 1"},
        MalformedCase{"filter_method_1",
                      [] {
                          Bytes h = SmallIhdr();
                          h[11] = 1;
                          return Build(h, {});
                      },
                      "PNG: unknown filter method 1"},
        MalformedCase{"interlace_2",
                      [] {
                          Bytes h = SmallIhdr();
                          // Only interlace methods 0 and 1 are defined, so 2 is the first unknown
                          // one.
                          h[12] = 2;
                          return Build(h, {});
                      },
                      "PNG: unknown interlace method 2"},
        MalformedCase{"no_idat",
                      [] {
                          // An IEND with no IDAT before it.
                          return Build(SmallIhdr(), {{"tEXt", {'a', 0, 'b'}}, {"IEND", {}}});
                      },
                      "PNG: no IDAT chunk"},
        MalformedCase{
            "idat_not_consecutive",
            [] {
                Bytes z = ValidIdat();
                // The stream is split after 4 bytes, with a tEXt between the two halves.
                Bytes a(z.begin(), z.begin() + 4), b(z.begin() + 4, z.end());
                return Build(SmallIhdr(), {{"IDAT", a}, {"tEXt", {'a', 0}}, {"IDAT", b}, {"IEND", {}}});
            },
            "PNG: IDAT chunks are not consecutive"},
        MalformedCase{"palette_missing",
                      [] {
                          // A colour type 3 header with no PLTE; the IDAT content plays no part,
                          // since the palette error is what gets reported.
                          return Build(pngtest::Ihdr(4, 3, 8, 3), {{"IDAT", ValidIdat()}, {"IEND", {}}});
                      },
                      "PNG: missing PLTE chunk for a palette image"},
        MalformedCase{"palette_after_idat",
                      [] {
                          // PLTE is allowed in an RGB image, but only before the image data.
                          return Build(pngtest::Ihdr(4, 3, 8, 2),
                                       {{"IDAT", ValidIdat()}, {"PLTE", {1, 2, 3}}, {"IEND", {}}});
                      },
                      "PNG: PLTE chunk after the image data"},
        MalformedCase{"palette_length",
                      [] {
                          // A palette's length must be a multiple of 3, and 4 is not.
                          return Build(pngtest::Ihdr(4, 3, 8, 3), {{"PLTE", {1, 2, 3, 4}}});
                      },
                      "PNG: PLTE chunk has an invalid length"},
        MalformedCase{"palette_in_greyscale",
                      [] {
                          // Greyscale types may not carry a palette at all, even one of a valid
                          // size.
                          return Build(pngtest::Ihdr(4, 3, 8, 0), {{"PLTE", {1, 2, 3}}});
                      },
                      "PNG: PLTE chunk in a greyscale image"},
        MalformedCase{"unknown_critical",
                      [] {
                          // Critical chunks have an upper-case first letter, so an unknown one
                          // must be rejected rather than skipped.
                          return Build(SmallIhdr(), {{"ABCD", {}}, {"IEND", {}}});
                      },
                      "PNG: unknown critical chunk 'ABCD'"},
        MalformedCase{"bad_chunk_type",
                      [] {
                          // Chunk type bytes must be letters, and the digit in 'ID1T' makes the
                          // type invalid.
                          return Build(SmallIhdr(), {{"ID1T", {}}});
                      },
                      "PNG: invalid chunk type"},
        MalformedCase{"iend_with_data",
                      [] {
                          // IEND must have an empty body; a single zero byte is enough to reject
                          // it.
                          return Build(SmallIhdr(), {{"IDAT", ValidIdat()}, {"IEND", {0}}});
                      },
                      "PNG: IEND chunk has an invalid length"},
        MalformedCase{
            "zlib_garbage",
            [] {
                // 0x78 0x9C is a well-formed zlib header; the low three bits of the next byte
                // select a final block of the reserved type 3.
                return Build(SmallIhdr(), {{"IDAT", {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF}}, {"IEND", {}}});
            },
            "PNG: corrupt compressed image data (invalid block type)"},
        MalformedCase{"zlib_bad_header",
                      [] {
                          // 0x1234 is not a multiple of 31, so it fails the zlib header check.
                          return Build(SmallIhdr(), {{"IDAT", {0x12, 0x34, 0, 0}}, {"IEND", {}}});
                      },
                      "PNG: corrupt compressed image data (incorrect header check)"},
        MalformedCase{"zlib_bad_checksum",
                      [] {
                          Bytes z = ValidIdat();
                          // The last byte of the zlib stream belongs to its Adler-32 trailer, so
                          // the data decompress but the checksum does not match.
                          z.back() ^= 1;
                          return Build(SmallIhdr(), {{"IDAT", z}, {"IEND", {}}});
                      },
                      "PNG: corrupt compressed image data (incorrect data check)"},
        MalformedCase{"zlib_cut_short",
                      [] {
                          Bytes z = ValidIdat();
                          // Cutting the stream in half leaves the image data short, which is
                          // reported as truncated rather than as a zlib error.
                          z.resize(z.size() / 2);
                          return Build(SmallIhdr(), {{"IDAT", z}, {"IEND", {}}});
                      },
                      "PNG: image data is truncated"},
        MalformedCase{"zlib_checksum_missing",
                      [] {
                          Bytes z = ValidIdat();
                          // Only the 4-byte Adler-32 trailer is removed, so the pixels decompress
                          // but the stream never completes.
                          z.resize(z.size() - 4);
                          return Build(SmallIhdr(), {{"IDAT", z}, {"IEND", {}}});
                      },
                      "PNG: compressed image data ends early"},
        MalformedCase{"too_little_data",
                      [] {
                          pngtest::Image im = SmallRgba();
                          // Two rows of 4 pixels with 4 channels make 32 samples, one row short of
                          // what the 4 x 3 header promises.
                          im.height = 2;
                          im.samples.resize(32);
                          return Build(SmallIhdr(), {{"IDAT", pngtest::ImageData(im)}, {"IEND", {}}});
                      },
                      "PNG: image data is truncated"},
        MalformedCase{
            "data_too_short_for_the_header",
            [] {
                // The header promises 1000 x 1000 pixels while the IDAT holds only SmallRgba's
                // compressed data, and the message names both.
                return Build(pngtest::Ihdr(1000, 1000, 8, 6), {{"IDAT", ValidIdat()}, {"IEND", {}}});
            },
            "PNG: image data too short for 1000 x 1000 pixels (62 compressed bytes)"},
        MalformedCase{"too_much_data",
                      [] {
                          pngtest::Image im = SmallRgba();
                          // Four rows of 16 samples, one row more than the header allows.
                          im.height = 4;
                          im.samples.resize(64);
                          return Build(SmallIhdr(), {{"IDAT", pngtest::ImageData(im)}, {"IEND", {}}});
                      },
                      "PNG: compressed image data is longer than the image"},
        MalformedCase{"filter_type_5",
                      [] {
                          // Row 1 is tagged with filter type 5, past the defined types 0 to 4; the
                          // message counts rows from 0.
                          Bytes raw = pngtest::FilterRows(pngtest::PackRows(4, 3, 8, 6, SmallRgba().samples),
                                                          4, {0, 5, 0});
                          return Build(SmallIhdr(), {{"IDAT", pngtest::Compress(raw)}, {"IEND", {}}});
                      },
                      "PNG: invalid filter type 5 in row 1"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
