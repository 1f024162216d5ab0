// The committed pictures are what the generator makes today, and their containers
// have the layout the programs rely on. The structure is read here with small walkers
// of its own, independent of the generator's reader.
#include "tools/encoders/lzw.h"
#include "tools/treeart/files.h"
#include "tools/treeart/pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The directory holding the committed resources comes from TREE_SOURCE_DIR, so the test can run
// from any build directory; without the variable, paths resolve against the current directory.
std::string SourceDir() {
    const char* d = std::getenv("TREE_SOURCE_DIR");
    return d ? d : ".";
}

// The relative path is the same one each art::OutputFile carries, so a generated file and its
// committed copy pair up by name alone.
Bytes Committed(const std::string& relative) { return art::ReadFile(SourceDir() + "/resources/" + relative); }

// Uses vector::at, so a read past the end of a short file throws std::out_of_range and fails the
// test instead of reading beyond the buffer.
unsigned Le16(const Bytes& b, std::size_t at) { return unsigned(b.at(at)) | (unsigned(b.at(at + 1)) << 8); }
// Built from two little-endian halves; the low half comes from the lower address.
std::uint32_t Le32(const Bytes& b, std::size_t at) {
    return Le16(b, at) | (std::uint32_t(Le16(b, at + 2)) << 16);
}
// Big-endian, as PNG stores chunk lengths and IHDR fields.
std::uint32_t Be32(const Bytes& b, std::size_t at) {
    return (std::uint32_t(b.at(at)) << 24) | (std::uint32_t(b.at(at + 1)) << 16) |
           (std::uint32_t(b.at(at + 2)) << 8) | b.at(at + 3);
}

// The display scales a set of pictures is committed for; the 100 % files keep their plain
// names (tree.gif), the others carry the scale (tree-200.gif).
const int kPercents[] = {100, 125, 150, 200, 250, 300};

std::string Named(const std::string& stem, int percent, const std::string& extension) {
    return percent == 100 ? stem + "." + extension : stem + "-" + std::to_string(percent) + "." + extension;
}

// Rounds to the nearest pixel, halves up: 182 at 125 % gives (22750 + 50) / 100 = 228, and 211
// gives (26375 + 50) / 100 = 264.
unsigned Scaled(unsigned units, int percent) { return (units * unsigned(percent) + 50) / 100; }

// ---------------------------------------------------------------- (a) determinism

// The generator runs once for the whole suite: drawing every set takes most of a minute.
class TreeartOutput : public ::testing::Test {
protected:
    // Kept on the heap behind a static pointer so every test of the fixture shares one generator
    // run; TearDownTestSuite frees it and resets the pointer.
    static void SetUpTestSuite() { files_ = new std::vector<art::OutputFile>(art::MakeArtwork().Files()); }
    static void TearDownTestSuite() {
        delete files_;
        files_ = nullptr;
    }
    static std::vector<art::OutputFile>* files_;
};
std::vector<art::OutputFile>* TreeartOutput::files_ = nullptr;

TEST_F(TreeartOutput, EveryCommittedPictureIsRegeneratedByteForByte) {
    // Every picture the programs take, by the names they take it under.
    std::vector<std::string> expected = {"icon/tree.ico"};
    // The menu icons in the icon theme's layout, as the Linux package installs them.
    for (const char* program : {"fernlight", "glimmerlode", "quorrisk", "vudododoz"})
        for (const char* edge : {"16", "24", "32", "48", "64", "128", "256"})
            expected.push_back(std::string("icon/hicolor/") + edge + "x" + edge + "/apps/" + program +
                               ".png");
    // Each scale adds seven files, one PNG and a GIF and mask for each of three trees; with the
    // icon and 28 theme PNGs the list holds 71 names.
    for (int percent : kPercents) {
        expected.push_back("Fernlight/" + Named("tree", percent, "png"));
        for (const char* tree : {"Glimmerlode", "Quorrisk", "Vudododoz"}) {
            expected.push_back(std::string(tree) + "/" + Named("tree", percent, "gif"));
            expected.push_back(std::string(tree) + "/" + Named("mask", percent, "bmp"));
        }
    }
    std::vector<std::string> made;
    for (const art::OutputFile& f : *files_)
        made.push_back(f.path);
    // Both lists are sorted so the order the generator emits files in does not matter; a missing,
    // extra or duplicated name still makes them differ.
    std::sort(expected.begin(), expected.end());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, expected);

    // Every generated file, checked or not by the name list, must also exist in the resources with
    // identical bytes.
    for (const art::OutputFile& f : *files_) {
        SCOPED_TRACE(f.path);
        Bytes kept;
        ASSERT_NO_THROW(kept = Committed(f.path)) << "regenerate with: treeart --out resources";
        // Sizes are compared first, and equality through EXPECT_TRUE, so a mismatch reports a
        // short message rather than printing whole byte vectors.
        ASSERT_EQ(f.bytes.size(), kept.size()) << "regenerate with: treeart --out resources";
        EXPECT_TRUE(f.bytes == kept) << "regenerate with: treeart --out resources";
    }
}

// ---------------------------------------------------------------- (b) GIF structure

struct GifExpect {
    // The name is the tree's directory under resources and also the start of the test name.
    const char* name;
    // Logical screen size at 100 %; EverySet replaces both with scaled values.
    unsigned width, height;
    // Frame count, and the delay every Graphic Control Extension must carry, in the GIF's
    // hundredths of a second.
    int frames, delay;
    // Expected disposal method for each frame, indexed by frame number; its length must equal
    // frames.
    std::vector<int> disposal;
    // Whether a 256-entry global colour table follows the header; when false, every frame must
    // carry its own local table.
    bool global;
    unsigned background;
    std::uint8_t bgColour[3];
    // When set, each frame marks index 255 transparent and palette entry 255 must be black.
    bool transparency;
    // Total comment payload in bytes across all sub-blocks; -1 means the file must have no comment
    // extension at all.
    int commentLength; // -1 none
    // Whether the last frame, like the first, must cover the whole screen.
    bool lastWhole;
};

void PrintTo(const GifExpect& e, std::ostream* os) { *os << e.name; }

// Fifty frames that leave their pixels in place (method 1), except the last, which restores to
// background (method 2).
std::vector<int> VudododozDisposal() {
    std::vector<int> d(50, 1);
    d[49] = 2;
    return d;
}

// Only Quorrisk lacks a global table, uses disposal 0 and no transparency, and carries a 40-byte
// comment.
const GifExpect kGifs[] = {
    {"Glimmerlode",
     182,
     211,
     11,
     10,
     {2, 2, 2, 1, 1, 2, 2, 2, 2, 1, 1},
     true,
     91,
     {249, 251, 250},
     true,
     -1,
     false},
    {"Quorrisk", 342, 211, 7, 20, std::vector<int>(7, 0), false, 0, {0, 0, 0}, false, 40, false},
    {"Vudododoz", 190, 225, 50, 7, VudododozDisposal(), true, 0, {253, 254, 254}, true, -1, true},
};

// One tree's committed pictures at one scale: the layout of the 100 % table with the size
// scaled.
struct AtScale {
    GifExpect expect;
    int percent;
    std::string File(const char* stem, const char* extension) const {
        return std::string(expect.name) + "/" + Named(stem, percent, extension);
    }
};

void PrintTo(const AtScale& a, std::ostream* os) { *os << a.expect.name << " at " << a.percent << " %"; }

// Three trees at six scales give 18 sets; only the screen size is scaled, while frame counts,
// delays and disposals stay as at 100 %.
std::vector<AtScale> EverySet() {
    std::vector<AtScale> all;
    for (const GifExpect& e : kGifs)
        for (int percent : kPercents) {
            AtScale a{e, percent};
            a.expect.width = Scaled(e.width, percent);
            a.expect.height = Scaled(e.height, percent);
            all.push_back(a);
        }
    return all;
}

// Yields names such as GlimmerlodeAt125, since test names may hold only letters, digits and
// underscores.
std::string SetName(const ::testing::TestParamInfo<AtScale>& info) {
    return std::string(info.param.expect.name) + "At" + std::to_string(info.param.percent);
}

class TreeartGif : public ::testing::TestWithParam<AtScale> {};

// Walks the blocks and checks each against the table; LZW data is only framed, not decoded.
TEST_P(TreeartGif, BlocksMatchTheLayout) {
    const GifExpect& E = GetParam().expect;
    Bytes g = Committed(GetParam().File("tree", "gif"));
    // Thirteen header bytes plus a full 768-byte palette is the least any of these files can hold.
    ASSERT_GT(g.size(), 13u + 768u);
    EXPECT_EQ(std::string(g.begin(), g.begin() + 6), "GIF89a");
    EXPECT_EQ(Le16(g, 6), E.width);
    EXPECT_EQ(Le16(g, 8), E.height);
    unsigned packed = g[10];
    EXPECT_EQ(g[12], 0) << "pixel aspect byte";
    std::size_t pos = 13;
    if (E.global) {
        // Bit 7 is the global table flag and the low three bits give 2^(n+1) entries; 7 means 256
        // entries of three bytes, 768 in all.
        ASSERT_EQ(packed & 0x87u, 0x87u) << "global table of 256 entries";
        EXPECT_EQ(g[11], E.background);
        // Palette entries are three bytes each after the 13-byte header, so Glimmerlode's
        // background index 91 lies at 13 + 273 = 286.
        std::size_t bg = 13 + 3 * std::size_t(E.background);
        EXPECT_EQ(g[bg], E.bgColour[0]);
        EXPECT_EQ(g[bg + 1], E.bgColour[1]);
        EXPECT_EQ(g[bg + 2], E.bgColour[2]);
        if (E.transparency) {
            // Entry 255, the transparent index, starts at 13 + 3 × 255 = 778.
            EXPECT_EQ(g[13 + 765], 0);
            EXPECT_EQ(g[13 + 766], 0);
            EXPECT_EQ(g[13 + 767], 0);
        }
        pos += 768;
    } else {
        EXPECT_EQ(packed & 0x80u, 0u) << "no global table";
    }

    // Skips a chain of sub-blocks, each led by its length byte and ended by a zero byte; returns
    // the payload total and leaves p just past the terminator.
    auto skipSubBlocks = [&](std::size_t& p) {
        std::size_t total = 0;
        while (g.at(p) != 0) {
            total += g[p];
            p += 1 + g[p];
        }
        ++p;
        return total;
    };

    bool loopSeen = false;
    int comments = 0, frames = 0, gcesSinceImage = 0;
    // Start at -1 so a frame that no Graphic Control Extension precedes fails the comparisons
    // below.
    int disposal = -1, delay = -1, transparentFlag = -1, transparentIndex = -1;
    bool trailer = false;
    while (!trailer) {
        ASSERT_LT(pos, g.size()) << "no trailer";
        unsigned intro = g[pos++];
        if (intro == 0x3B) {
            trailer = true;
            break;
        }
        if (intro == 0x21) {
            unsigned label = g.at(pos++);
            // An application extension has a block size of 11: the eight-byte identifier and
            // three-byte code read together as NETSCAPE2.0.
            if (label == 0xFF) {
                ASSERT_EQ(g.at(pos), 11);
                std::string app(g.begin() + long(pos) + 1, g.begin() + long(pos) + 12);
                if (app == "NETSCAPE2.0") {
                    EXPECT_EQ(frames, 0) << "looping extension after a frame";
                    // The first sub-block is three bytes long, has id 1, and a loop count of 0,
                    // meaning loop forever.
                    EXPECT_EQ(g.at(pos + 12), 3);
                    EXPECT_EQ(g.at(pos + 13), 1);
                    EXPECT_EQ(Le16(g, pos + 14), 0u) << "loop count";
                    loopSeen = true;
                }
                // Steps over the size byte and the eleven identifier bytes, leaving pos on the
                // first sub-block length.
                pos += 12;
                skipSubBlocks(pos);
            } else if (label == 0xFE) {
                EXPECT_EQ(frames, 0) << "comment after a frame";
                // For a table entry of -1, any comment fails here, because a payload total is
                // never negative.
                EXPECT_EQ(int(skipSubBlocks(pos)), E.commentLength);
                ++comments;
            } else if (label == 0xF9) {
                // The block size must be 4: flags, the two-byte delay and the transparent index,
                // followed by a zero terminator.
                ASSERT_EQ(g.at(pos), 4);
                unsigned flags = g[pos + 1];
                // Disposal occupies bits 2 to 4 of the flags byte; bit 1 is user input and bit 0
                // the transparency flag.
                disposal = int((flags >> 2) & 7);
                EXPECT_EQ(flags & 2u, 0u) << "user input flag, frame " << frames;
                transparentFlag = int(flags & 1);
                delay = int(Le16(g, pos + 2));
                transparentIndex = g[pos + 4];
                pos += 5;
                ASSERT_EQ(g.at(pos), 0);
                ++pos;
                ++gcesSinceImage;
            } else {
                // Extensions with any other label are skipped without checks.
                skipSubBlocks(pos);
            }
            continue;
        }
        ASSERT_EQ(intro, 0x2Cu) << "unknown block at " << pos - 1;
        SCOPED_TRACE("frame " + std::to_string(frames));
        ASSERT_LT(frames, E.frames);
        // Exactly one control extension must lie between the previous image and this one, so its
        // values apply to this frame alone.
        EXPECT_EQ(gcesSinceImage, 1);
        EXPECT_EQ(disposal, E.disposal[std::size_t(frames)]);
        EXPECT_EQ(delay, E.delay);
        EXPECT_EQ(transparentFlag, E.transparency ? 1 : 0);
        if (E.transparency) EXPECT_EQ(transparentIndex, 255);
        // The image descriptor holds left, top, width and height as little-endian 16-bit values,
        // then a packed byte at offset 8.
        unsigned left = Le16(g, pos), top = Le16(g, pos + 2), w = Le16(g, pos + 4), h = Le16(g, pos + 6);
        unsigned fp = g.at(pos + 8);
        EXPECT_LE(left + w, E.width);
        EXPECT_LE(top + h, E.height);
        bool whole = left == 0 && top == 0 && w == E.width && h == E.height;
        // Only the first frame, and the last when lastWhole is set, may span the whole screen;
        // every other frame must be a smaller patch.
        bool wantWhole = frames == 0 || (E.lastWhole && frames == E.frames - 1);
        EXPECT_EQ(whole, wantWhole) << left << "," << top << " " << w << "x" << h;
        EXPECT_EQ(fp & 0x40u, 0u) << "interlaced";
        pos += 9;
        if (E.global) {
            EXPECT_EQ(fp & 0x80u, 0u) << "local table";
        } else {
            ASSERT_EQ(fp & 0x87u, 0x87u) << "local table of 256 entries";
            pos += 768;
        }
        // Eight is the minimum code size matching a 256-entry palette; the LZW data itself is only
        // skipped as sub-blocks.
        EXPECT_EQ(g.at(pos), 8) << "LZW minimum code size";
        ++pos;
        skipSubBlocks(pos);
        ++frames;
        gcesSinceImage = 0;
    }
    // The trailer byte must be the file's last, with nothing after it.
    EXPECT_EQ(pos, g.size()) << "bytes after the trailer";
    EXPECT_EQ(frames, E.frames);
    EXPECT_TRUE(loopSeen);
    EXPECT_EQ(comments, E.commentLength < 0 ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Animations, TreeartGif, ::testing::ValuesIn(EverySet()), SetName);

// ---------------------------------------------------------------- masks

class TreeartMask : public ::testing::TestWithParam<AtScale> {};

TEST_P(TreeartMask, HeaderFieldByFieldAndZeroPadding) {
    const GifExpect& E = GetParam().expect;
    Bytes b = Committed(GetParam().File("mask", "bmp"));
    // One bit per pixel, rounded up to whole 32-bit words: a width of 182 gives (182 + 31) / 32 ×
    // 4 = 24 bytes per row.
    const std::uint32_t stride = (E.width + 31) / 32 * 4;
    ASSERT_GE(b.size(), 62u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(Le32(b, 2), b.size());
    EXPECT_EQ(Le16(b, 6), 0u);
    EXPECT_EQ(Le16(b, 8), 0u);
    // Pixels begin after the 14-byte file header, the 40-byte info header and two 4-byte palette
    // entries: 62.
    EXPECT_EQ(Le32(b, 10), 62u);
    EXPECT_EQ(Le32(b, 14), 40u);
    EXPECT_EQ(Le32(b, 18), E.width);
    // A positive height means rows are stored bottom-up.
    EXPECT_EQ(Le32(b, 22), E.height);
    EXPECT_EQ(Le16(b, 26), 1u);
    EXPECT_EQ(Le16(b, 28), 1u);
    EXPECT_EQ(Le32(b, 30), 0u);
    EXPECT_EQ(Le32(b, 34), stride * E.height);
    EXPECT_EQ(Le32(b, 38), 3780u);
    EXPECT_EQ(Le32(b, 42), 3780u);
    EXPECT_EQ(Le32(b, 46), 2u);
    EXPECT_EQ(Le32(b, 50), 0u);
    // Palette entry 0 is black and entry 1 white, each stored as blue, green, red, zero.
    EXPECT_EQ(Le32(b, 54), 0x00000000u);
    EXPECT_EQ(Le32(b, 58), 0x00FFFFFFu);
    ASSERT_EQ(b.size(), 62u + stride * E.height);
    int padBits = 0, inside = 0;
    for (unsigned row = 0; row < E.height; ++row)
        for (unsigned bit = 0; bit < stride * 8; ++bit) {
            // Pixels are packed most significant bit first within each byte; a clear bit, palette
            // black, counts as inside the tree.
            bool set = (b[62 + row * stride + bit / 8] >> (7 - bit % 8)) & 1;
            // Bits at or past the width are row padding and must all be zero.
            if (bit >= E.width)
                padBits += set;
            else
                inside += !set;
        }
    EXPECT_EQ(padBits, 0);
    // The tree is a sizeable part of the window, and the outside is more than a frame.
    EXPECT_GT(inside, int(E.width * E.height / 8));
    EXPECT_LT(inside, int(E.width * E.height * 3 / 4));
    // The corners are always outside.
    EXPECT_EQ((b[62] >> 7) & 1, 1);
    EXPECT_EQ((b[62 + (E.height - 1) * stride] >> 7) & 1, 1);
}

INSTANTIATE_TEST_SUITE_P(Animations, TreeartMask, ::testing::ValuesIn(EverySet()), SetName);

// ---------------------------------------------------------------- PNG

class TreeartPng : public ::testing::TestWithParam<int> {};

TEST_P(TreeartPng, ChunkOrderAndHeader) {
    const int percent = GetParam();
    Bytes p = Committed("Fernlight/" + Named("tree", percent, "png"));
    // The fixed eight-byte PNG signature.
    const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    ASSERT_GT(p.size(), 8u);
    EXPECT_TRUE(std::equal(sig, sig + 8, p.begin()));
    std::vector<std::string> order;
    std::size_t pos = 8;
    // Each chunk takes 12 bytes beyond its data: length, type and a CRC, which is not verified
    // here.
    while (pos + 12 <= p.size()) {
        std::uint32_t len = Be32(p, pos);
        std::string type(p.begin() + long(pos) + 4, p.begin() + long(pos) + 8);
        order.push_back(type);
        if (type == "IHDR") {
            ASSERT_EQ(len, 13u);
            // Fernlight's picture is 200 × 250 at 100 %, scaled like the GIFs.
            EXPECT_EQ(Be32(p, pos + 8), Scaled(200, percent));
            EXPECT_EQ(Be32(p, pos + 12), Scaled(250, percent));
            EXPECT_EQ(p[pos + 16], 8) << "bit depth";
            // Colour type 6 is RGBA; the two following bytes, compression and filter method, must
            // be 0.
            EXPECT_EQ(p[pos + 17], 6) << "colour type";
            EXPECT_EQ(p[pos + 18], 0);
            EXPECT_EQ(p[pos + 19], 0);
            EXPECT_EQ(p[pos + 20], 0) << "interlace";
        }
        if (type == "iTXt") {
            std::string body(p.begin() + long(pos) + 8, p.begin() + long(pos) + 8 + len);
            // rfind from position 0 returning 0 means the text starts with the XMP keyword.
            EXPECT_EQ(body.rfind("XML:com.adobe.xmp", 0), 0u);
            EXPECT_NE(body.find("<x:xmpmeta"), std::string::npos);
        }
        pos += 12 + len;
    }
    EXPECT_EQ(pos, p.size()) << "nothing after IEND";
    // The chunk list must match exactly, so any extra, missing or reordered chunk fails.
    EXPECT_EQ(order, (std::vector<std::string>{"IHDR", "tEXt", "iTXt", "IDAT", "IEND"}));
}

INSTANTIATE_TEST_SUITE_P(Scales, TreeartPng, ::testing::ValuesIn(kPercents),
                         [](const auto& info) { return "At" + std::to_string(info.param); });

// ---------------------------------------------------------------- ICO

TEST(TreeartIcon, DirectoryOfTwo24BitImages) {
    // 6-byte header, two 16-byte directory entries, then images of 40 + 16 × 16 × 3 + 16 × 4 = 872
    // and 40 + 32 × 32 × 3 + 32 × 4 = 3240 bytes, the last terms being the AND-mask rows.
    Bytes i = Committed("icon/tree.ico");
    ASSERT_EQ(i.size(), 6u + 32u + 872u + 3240u);
    // Reserved 0, type 1 for an icon, and an image count of 2.
    EXPECT_EQ(Le16(i, 0), 0u);
    EXPECT_EQ(Le16(i, 2), 1u);
    EXPECT_EQ(Le16(i, 4), 2u);
    struct {
        unsigned size, bytes, offset;
    } want[] = {{16, 872, 38}, {32, 3240, 38 + 872}};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(want[k].size);
        std::size_t e = 6 + 16 * std::size_t(k);
        EXPECT_EQ(i[e], want[k].size);
        EXPECT_EQ(i[e + 1], want[k].size);
        EXPECT_EQ(i[e + 2], 0) << "no colour table";
        EXPECT_EQ(Le16(i, e + 4), 1u);
        EXPECT_EQ(Le16(i, e + 6), 24u);
        EXPECT_EQ(Le32(i, e + 8), want[k].bytes);
        EXPECT_EQ(Le32(i, e + 12), want[k].offset);
        std::size_t h = want[k].offset;
        EXPECT_EQ(Le32(i, h), 40u);
        EXPECT_EQ(Le32(i, h + 4), want[k].size);
        // Inside an icon the bitmap height counts both the colour rows and the mask rows.
        EXPECT_EQ(Le32(i, h + 8), 2 * want[k].size) << "colour and mask rows";
        EXPECT_EQ(Le16(i, h + 14), 24u);
        EXPECT_EQ(Le32(i, h + 32), 0u) << "colours used";
    }
}

// ---------------------------------------------------------------- LZW

// Inputs that exercise the code-width steps and the clear code of a full table.
struct LzwCase {
    const char* name;
    Bytes data;
};

// Seeded, so each case gets the same data on every run; alphabet limits values to 0 up to alphabet
// - 1.
Bytes RandomBytes(std::size_t n, unsigned alphabet, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b)
        v = std::uint8_t(rng() % alphabet);
    return b;
}

void PrintTo(const LzwCase& c, std::ostream* os) { *os << c.name; }

class TreeartLzw : public ::testing::TestWithParam<LzwCase> {};

TEST_P(TreeartLzw, RoundTrips) {
    const Bytes& in = GetParam().data;
    // Minimum code size 8, as in the committed GIFs; the decoder is told how many bytes to expect.
    Bytes codes = enc::LzwEncode(in.data(), in.size(), 8);
    Bytes out = enc::LzwDecode(codes.data(), codes.size(), 8, in.size());
    EXPECT_EQ(out, in);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, TreeartLzw,
    ::testing::Values(LzwCase{"Empty", {}}, LzwCase{"OneIndex", {7}}, LzwCase{"LongRun", Bytes(100000, 3)},
                      LzwCase{"Noise", RandomBytes(200000, 256, 1)},   // many table resets
                      LzwCase{"FewColours", RandomBytes(60000, 5, 2)}, // widths grow slowly
                      LzwCase{"ExactlyToWidth10", RandomBytes(255, 256, 3)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TreeartLzw, RejectsATruncatedStream) {
    Bytes in = RandomBytes(5000, 256, 4);
    Bytes codes = enc::LzwEncode(in.data(), in.size(), 8);
    // Dropping half the codes leaves the decoder short of the requested length, which must raise
    // std::runtime_error.
    codes.resize(codes.size() / 2);
    EXPECT_THROW(enc::LzwDecode(codes.data(), codes.size(), 8, in.size()), std::runtime_error);
}

} // namespace
