/*
 * Checks that GIF bytes built by the test writer from a layout decode back to the same screen,
 * palettes, controls, loop count and per-frame indices, and that cut, padded and malformed files
 * and the decoding limits behave as the tests expect. Frame and ThreeFrames build layouts with
 * deterministic index patterns; giftest::WriteGif turns them into bytes, and Decode and ErrorOf
 * pass those bytes to plat::DecodeGif. FrameEnds re-writes prefixes of a layout so the truncation
 * tests can cut the file at exact frame boundaries.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "gif_writer.h"
#include "platform/error.h"
#include "platform/image/gif_decoder.h"

namespace {

using giftest::Control;
using giftest::FrameLayout;
using giftest::GifLayout;

// Fills a w x h frame with a repeatable pattern whose values all stay below colours, so they fit
// the palette; for example i = 5 with seed 0 gives (35 + 1) % 16 = 4.
std::vector<std::uint8_t> Indices(int w, int h, int colours, int seed = 0) {
    std::vector<std::uint8_t> v(std::size_t(w) * h);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = std::uint8_t((i * 7 + i / 5 + seed) % colours);
    return v;
}

// Only the rectangle and indices are set; controls, palettes and interlacing keep the layout's
// defaults unless a test changes them.
FrameLayout Frame(int left, int top, int w, int h, int colours, int seed = 0) {
    FrameLayout f;
    f.left = left;
    f.top = top;
    f.width = w;
    f.height = h;
    f.indices = Indices(w, h, colours, seed);
    return f;
}

// Frame i is inset by i on every side, so the sizes are 20 x 10, 18 x 8 and 16 x 6 (200, 144 and
// 96 pixels), with delays 10, 20 and 30, disposal 1 and no transparent index.
GifLayout ThreeFrames() {
    GifLayout s;
    s.width = 20;
    s.height = 10;
    s.globalPalette = giftest::TestPalette(16);
    s.loopCount = 0;
    for (int i = 0; i < 3; ++i) {
        FrameLayout f = Frame(i, i, 20 - 2 * i, 10 - 2 * i, 16, i);
        f.controls = {{1, 10 * (i + 1), -1}};
        s.frames.push_back(f);
    }
    return s;
}

// Default limits unless a test passes its own.
plat::GifFile Decode(const std::vector<std::uint8_t>& data, const plat::GifLimits& limits = {}) {
    return plat::DecodeGif(data.data(), data.size(), limits);
}

// Returns an empty string when decoding succeeds; only plat::Error is caught, so any other
// exception still fails the test.
std::string ErrorOf(const std::vector<std::uint8_t>& data, const plat::GifLimits& limits = {}) {
    try {
        Decode(data, limits);
    } catch (const plat::Error& e) {
        return e.what();
    }
    return "";
}

TEST(GifDecode, ReadsScreenFramesAndControls) {
    const GifLayout layout = ThreeFrames();
    const plat::GifFile gif = Decode(giftest::WriteGif(layout));
    EXPECT_EQ(gif.screenWidth, 20);
    EXPECT_EQ(gif.screenHeight, 10);
    EXPECT_EQ(gif.globalPalette.size(), 16u);
    EXPECT_EQ(gif.globalPalette[3], layout.globalPalette[3]);
    EXPECT_EQ(gif.loopCount, 0);
    EXPECT_FALSE(gif.truncated);
    ASSERT_EQ(gif.frames.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const plat::GifFrame& f = gif.frames[i];
        EXPECT_EQ(f.left, i);
        EXPECT_EQ(f.top, i);
        EXPECT_EQ(f.width, 20 - 2 * i);
        EXPECT_EQ(f.height, 10 - 2 * i);
        EXPECT_EQ(f.delayCs, 10 * (i + 1));
        EXPECT_EQ(f.disposal, 1);
        EXPECT_EQ(f.transparentIndex, -1);
        EXPECT_EQ(f.indices, layout.frames[i].indices);
    }
}

TEST(GifDecode, Gif87aWithoutControlsOrLooping) {
    GifLayout s;
    s.signature = "GIF87a";
    s.width = s.height = 3;
    s.globalPalette = giftest::TestPalette(2);
    s.frames = {Frame(0, 0, 3, 3, 2)};
    const plat::GifFile gif = Decode(giftest::WriteGif(s));
    EXPECT_EQ(gif.loopCount, -1);
    ASSERT_EQ(gif.frames.size(), 1u);
    EXPECT_EQ(gif.frames[0].delayCs, 0);
    EXPECT_EQ(gif.frames[0].disposal, 0);
    EXPECT_EQ(gif.frames[0].indices, s.frames[0].indices);
}

TEST(GifDecode, LoopCountOfTheLoopingExtension) {
    GifLayout s = ThreeFrames();
    s.loopCount = 5;
    EXPECT_EQ(Decode(giftest::WriteGif(s)).loopCount, 5);
}

TEST(GifDecode, SeveralControlExtensionsKeepTheLargestDelayAndTheLastSettings) {
    GifLayout s = ThreeFrames();
    s.frames[1].controls = {{2, 5, -1}, {1, 30, 4}, {3, 10, 7}};
    const plat::GifFile gif = Decode(giftest::WriteGif(s));
    // Frame 1 gets three controls with delays 5, 30 and 10, so 30 is the largest, while disposal 3
    // and transparent index 7 come from the last control; frame 2's delay of 30 is its own 10 * (2
    // + 1), not one carried over from frame 1.
    EXPECT_EQ(gif.frames[1].delayCs, 30);
    EXPECT_EQ(gif.frames[1].disposal, 3);
    EXPECT_EQ(gif.frames[1].transparentIndex, 7);
    // A control applies to the next image only.
    EXPECT_EQ(gif.frames[2].delayCs, 30);
    EXPECT_EQ(gif.frames[2].disposal, 1);
    EXPECT_EQ(gif.frames[2].transparentIndex, -1);
}

TEST(GifDecode, UnknownExtensionsAreSkipped) {
    GifLayout s = ThreeFrames();
    s.unknownExtensions = true;
    const plat::GifFile gif = Decode(giftest::WriteGif(s));
    ASSERT_EQ(gif.frames.size(), 3u);
    EXPECT_EQ(gif.frames[0].indices, s.frames[0].indices);
    EXPECT_EQ(gif.loopCount, 0);
}

TEST(GifDecode, LocalColourTableBelongsToItsFrame) {
    GifLayout s = ThreeFrames();
    s.frames[1].localPalette = giftest::TestPalette(4);
    s.frames[1].indices = Indices(s.frames[1].width, s.frames[1].height, 4);
    const plat::GifFile gif = Decode(giftest::WriteGif(s));
    EXPECT_TRUE(gif.frames[0].localPalette.empty());
    ASSERT_EQ(gif.frames[1].localPalette.size(), 4u);
    // Comparing addresses shows that Palette returns the frame's own local table when there is one
    // and the global table otherwise, and that it returns the stored member rather than a copy.
    EXPECT_EQ(&gif.frames[1].Palette(gif.globalPalette), &gif.frames[1].localPalette);
    EXPECT_EQ(&gif.frames[2].Palette(gif.globalPalette), &gif.globalPalette);
    EXPECT_EQ(gif.frames[1].indices, s.frames[1].indices);
}

TEST(GifDecode, NoGlobalTableWhenEveryFrameHasItsOwn) {
    GifLayout s = ThreeFrames();
    s.globalPalette.clear();
    for (FrameLayout& f : s.frames)
        f.localPalette = giftest::TestPalette(16);
    const plat::GifFile gif = Decode(giftest::WriteGif(s));
    EXPECT_TRUE(gif.globalPalette.empty());
    EXPECT_EQ(gif.frames.size(), 3u);
}

TEST(GifDecode, InterlacedRowsAreKeptInTheOrderOfThePasses) {
    // The heights include 1 to 5 and values just past 8 and 16, so that some interlace passes are
    // empty or hold a single row.
    for (int h : {1, 2, 3, 4, 5, 8, 9, 11, 17}) {
        SCOPED_TRACE("height " + std::to_string(h));
        GifLayout s;
        s.width = 3;
        s.height = h;
        s.globalPalette = giftest::TestPalette(32);
        FrameLayout f = Frame(0, 0, 3, h, 32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 3; ++x)
                f.indices[std::size_t(y) * 3 + x] = std::uint8_t(y); // each row its own index
        f.interlaced = true;
        s.frames = {f};
        const plat::GifFile gif = Decode(giftest::WriteGif(s));
        EXPECT_TRUE(gif.frames[0].interlaced);
        ASSERT_EQ(gif.frames[0].indices.size(), f.indices.size());
        // Each source row holds its own index, so a stored row's value names the picture row it
        // came from: indices are kept in pass order, e.g. for h = 5 stored row 1 holds picture row
        // 4.
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(gif.frames[0].indices[std::size_t(row) * 3 + x], plat::GifInterlacedRow(row, h))
                    << "stored row " << row;
    }
}

// For every height from 1 to 40, each picture row must be hit exactly once, so the map from stored
// row to picture row loses and repeats no row.
TEST(GifDecode, InterlacedRowMapIsAPermutation) {
    for (int h = 1; h <= 40; ++h) {
        std::vector<int> hits(h, 0);
        for (int s = 0; s < h; ++s) {
            const int y = plat::GifInterlacedRow(s, h);
            ASSERT_GE(y, 0);
            ASSERT_LT(y, h);
            ++hits[y];
        }
        for (int y = 0; y < h; ++y)
            EXPECT_EQ(hits[y], 1) << "height " << h << " row " << y;
    }
}

// Frame 1 has zero width and frame 2 zero height; both stay in the list with no indices, and frame
// 2 still carries its delay of 30.
TEST(GifDecode, EmptyFramesAreKeptWithoutPixels) {
    for (bool interlaced : {false, true}) {
        GifLayout s = ThreeFrames();
        s.frames[1].width = 0;
        s.frames[1].indices.clear();
        s.frames[1].interlaced = interlaced;
        s.frames[2].height = 0;
        s.frames[2].indices.clear();
        const plat::GifFile gif = Decode(giftest::WriteGif(s));
        ASSERT_EQ(gif.frames.size(), 3u);
        EXPECT_TRUE(gif.frames[1].indices.empty());
        EXPECT_TRUE(gif.frames[2].indices.empty());
        EXPECT_EQ(gif.frames[2].delayCs, 30);
    }
}

// With a 0 x 0 screen the size comes from the frames' far edges: frame 2 at left 30 with width 16
// gives 46, and frame 0's height of 10 is the lowest bottom edge.
TEST(GifDecode, ZeroScreenSizeIsTakenFromTheFrames) {
    GifLayout s = ThreeFrames();
    s.width = s.height = 0;
    s.frames[2].left = 30;
    const plat::GifFile gif = Decode(giftest::WriteGif(s));
    EXPECT_EQ(gif.screenWidth, 30 + s.frames[2].width);
    EXPECT_EQ(gif.screenHeight, 10);
}

// The code stream is cut to a third of its codes, but the file's blocks are intact, so the frame
// keeps some of its 200 pixels and truncated stays false.
TEST(GifDecode, ShortImageDataKeepsTheFrameWithWhatArrived) {
    GifLayout s = ThreeFrames();
    auto codes = giftest::LzwEncode(s.frames[0].indices, 4);
    codes.resize(codes.size() / 3);
    s.frames[0].rawData = codes;
    const plat::GifFile gif = Decode(giftest::WriteGif(s));
    ASSERT_EQ(gif.frames.size(), 3u);
    EXPECT_FALSE(gif.truncated);
    EXPECT_GT(gif.frames[0].indices.size(), 0u);
    EXPECT_LT(gif.frames[0].indices.size(), 200u);
}

// The code stream holds the frame's indices twice; only the frame's own pixel count is kept, and
// the next frame still decodes normally.
TEST(GifDecode, ExtraImageDataIsIgnored) {
    GifLayout s = ThreeFrames();
    std::vector<std::uint8_t> more = s.frames[0].indices;
    more.insert(more.end(), s.frames[0].indices.begin(), s.frames[0].indices.end());
    s.frames[0].rawData = giftest::LzwEncode(more, 4);
    const plat::GifFile gif = Decode(giftest::WriteGif(s));
    ASSERT_EQ(gif.frames.size(), 3u);
    EXPECT_EQ(gif.frames[0].indices, s.frames[0].indices);
    EXPECT_EQ(gif.frames[1].indices, s.frames[1].indices);
}

// Offsets just past each frame's block terminator, found by writing the file frame by frame.
std::vector<std::size_t> FrameEnds(const GifLayout& layout) {
    // Without the trailer, ends[n - 1] is the size of a file holding only the first n frames.
    std::vector<std::size_t> ends;
    GifLayout partial = layout;
    partial.trailer = false;
    for (std::size_t n = 1; n <= layout.frames.size(); ++n) {
        partial.frames.assign(layout.frames.begin(), layout.frames.begin() + n);
        ends.push_back(giftest::WriteGif(partial).size());
    }
    return ends;
}

TEST(GifDecode, TruncatedFileKeepsTheCompleteFrames) {
    const GifLayout layout = ThreeFrames();
    const std::vector<std::uint8_t> whole = giftest::WriteGif(layout);
    const std::vector<std::size_t> ends = FrameEnds(layout);
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::vector<std::uint8_t> part(whole.begin(), whole.begin() + cut);
        std::size_t complete = 0;
        // complete counts the frames whose last byte lies inside the cut.
        while (complete < ends.size() && ends[complete] <= cut)
            ++complete;
        // Up to this cut, frame 0's data sub-blocks have not all arrived; decoding may either fail
        // with a "GIF: " error or keep frame 0 whole, never a partial frame.
        if (cut < ends[0] - 1) {
            // Frame 0 may survive only once all of its pixels have arrived.
            try {
                const plat::GifFile gif = Decode(part);
                EXPECT_EQ(gif.frames.size(), 1u);
                EXPECT_EQ(gif.frames[0].indices, layout.frames[0].indices);
                EXPECT_TRUE(gif.truncated);
            } catch (const plat::Error& e) {
                EXPECT_NE(std::string(e.what()).find("GIF: "), std::string::npos);
            }
            continue;
        }
        // From here on decoding must succeed: it keeps every complete frame plus at most one whose
        // pixels arrived before the cut, and each kept frame matches exactly.
        const plat::GifFile gif = Decode(part);
        EXPECT_TRUE(gif.truncated);
        ASSERT_GE(gif.frames.size(), complete);
        ASSERT_LE(gif.frames.size(), complete + 1);
        for (std::size_t i = 0; i < gif.frames.size(); ++i)
            EXPECT_EQ(gif.frames[i].indices, layout.frames[i].indices) << "frame " << i;
    }
}

// Decoding the pixels of the first frames only reads every frame's rectangle and delay, and a
// frame the data ends in is left out, as a full decoding that lacks its pixels leaves it out.
TEST(GifDecode, PixelsOfTheFirstFramesOnly) {
    const GifLayout layout = ThreeFrames();
    const std::vector<std::uint8_t> whole = giftest::WriteGif(layout);
    plat::GifLimits first;
    // Only the first frame's pixels are decoded; later frames must still report their rectangle,
    // delay and disposal.
    first.pixelFrames = 1;
    const plat::GifFile all = Decode(whole), some = Decode(whole, first);
    ASSERT_EQ(some.frames.size(), all.frames.size());
    EXPECT_EQ(some.frames[0].indices, all.frames[0].indices);
    for (std::size_t i = 1; i < all.frames.size(); ++i) {
        EXPECT_TRUE(some.frames[i].indices.empty()) << i;
        EXPECT_EQ((std::array{some.frames[i].left, some.frames[i].top, some.frames[i].width,
                              some.frames[i].height, some.frames[i].delayCs, some.frames[i].disposal}),
                  (std::array{all.frames[i].left, all.frames[i].top, all.frames[i].width,
                              all.frames[i].height, all.frames[i].delayCs, all.frames[i].disposal}))
            << i;
    }
    const std::vector<std::size_t> ends = FrameEnds(layout);
    // Cutting two bytes before frame 2's end leaves that frame out even though its pixels are not
    // wanted, giving 2 frames and a truncated flag.
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(ends[2] - 2));
    EXPECT_EQ(Decode(cut, first).frames.size(), 2u);
    EXPECT_TRUE(Decode(cut, first).truncated);
    // A large screen must still be backed by data the frames could deliver.
    GifLayout big = ThreeFrames();
    big.width = big.height = 2000;
    plat::GifLimits strict = first;
    // A 2000 x 2000 screen with freeScreenPixels at 100 must be rejected because the frames' data
    // cannot cover it.
    strict.freeScreenPixels = 100;
    EXPECT_NE(ErrorOf(giftest::WriteGif(big), strict).find("image data for only"), std::string::npos);
}

TEST(GifDecode, MissingTrailerMarksTheFileTruncated) {
    GifLayout s = ThreeFrames();
    s.trailer = false;
    const plat::GifFile gif = Decode(giftest::WriteGif(s));
    EXPECT_TRUE(gif.truncated);
    EXPECT_EQ(gif.frames.size(), 3u);
}

TEST(GifDecode, GarbageAfterAFrameEndsTheFile) {
    std::vector<std::uint8_t> data = giftest::WriteGif(ThreeFrames());
    const std::vector<std::size_t> ends = FrameEnds(ThreeFrames());
    data.resize(ends[1]);
    // A byte that starts no GIF block, followed by a trailer byte: decoding stops at the bad byte,
    // keeps both frames and marks the file truncated instead of reading on to the trailer.
    data.push_back(0x55);
    data.push_back(0x3B);
    const plat::GifFile gif = Decode(data);
    EXPECT_TRUE(gif.truncated);
    EXPECT_EQ(gif.frames.size(), 2u);
}

struct Malformed {
    const char* what;
    std::vector<std::uint8_t> data;
    // Matched as a substring, so a case need not spell out the whole message.
    std::string message; // part of the error text
};

std::vector<Malformed> MalformedCases() {
    std::vector<Malformed> cases;
    const auto base = [] { return ThreeFrames(); };
    cases.push_back({"empty", {}, "bad signature"});
    cases.push_back(
        {"png signature", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 0}, "bad signature"});
    {
        GifLayout s = base();
        s.signature = "GIF88a";
        cases.push_back({"unknown version", giftest::WriteGif(s), "bad signature"});
    }
    // The signature plus two bytes of the screen width, with the rest of the header missing.
    cases.push_back({"header only", {'G', 'I', 'F', '8', '9', 'a', 1, 0}, "truncated"});
    {
        GifLayout s = base();
        s.frames.clear();
        cases.push_back({"no frame", giftest::WriteGif(s), "no frame"});
    }
    for (int mcs : {0, 1, 9, 12}) {
        GifLayout s = base();
        // Each rejected value must appear in the message; rawData {0} keeps the writer from
        // encoding real pixels.
        s.frames[0].minCodeSize = mcs;
        s.frames[0].rawData = {0};
        cases.push_back({"min code size", giftest::WriteGif(s), "minimum code size " + std::to_string(mcs)});
    }
    {
        GifLayout s = base();
        // With 16 colours the clear code is 16 and the end code 17, so after a clear and literal
        // 1, code 30 names no table entry yet.
        s.frames[0].rawData = giftest::PackCodes({{16, 5}, {1, 5}, {30, 5}});
        cases.push_back({"code past table", giftest::WriteGif(s), "code past the table"});
    }
    {
        GifLayout s = base();
        s.globalPalette.clear();
        // The code size is set by hand because the writer has no palette to take it from.
        s.frames[0].minCodeSize = 4;
        cases.push_back({"no colour table", giftest::WriteGif(s), "no colour table"});
    }
    {
        GifLayout s = base();
        s.width = 65535;
        s.height = 65535;
        cases.push_back({"huge screen", giftest::WriteGif(s), "too large"});
    }
    {
        GifLayout s = base();
        // A screen only one row high still fails, so width alone is checked, not just the total
        // area.
        s.width = 20000;
        s.height = 1;
        cases.push_back({"screen wider than 16384", giftest::WriteGif(s), "too large"});
    }
    {
        GifLayout s = base();
        s.frames[0].width = 16000;
        s.frames[0].height = 16000; // 256 Mi pixels from a few bytes of data
        // Only two bytes of data back the frame, so its size must be refused before any pixels are
        // decoded.
        s.frames[0].rawData = {0x10, 0x01};
        cases.push_back({"huge frame", giftest::WriteGif(s), "too large"});
    }
    return cases;
}

TEST(GifDecode, MalformedFilesRaiseErrors) {
    for (const Malformed& c : MalformedCases()) {
        SCOPED_TRACE(c.what);
        const std::string error = ErrorOf(c.data);
        // rfind with position 0 returning 0 checks that the message starts with "GIF: ".
        EXPECT_EQ(error.rfind("GIF: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(GifDecode, LimitsOnFramesAndTotalPixels) {
    const std::vector<std::uint8_t> data = giftest::WriteGif(ThreeFrames());
    plat::GifLimits frames;
    frames.maxFrames = 2;
    // Three frames against a limit of 2.
    EXPECT_NE(ErrorOf(data, frames).find("more than 2 frames"), std::string::npos);
    plat::GifLimits pixels;
    pixels.maxTotalFramePixels = 300; // 200 + 144 + 96
    EXPECT_NE(ErrorOf(data, pixels).find("pixels"), std::string::npos);
    plat::GifLimits enough;
    enough.maxFrames = 3;
    // Exactly the 440-pixel total is accepted, so reaching the limit is allowed and only going
    // past it fails.
    enough.maxTotalFramePixels = 440;
    EXPECT_EQ(Decode(data, enough).frames.size(), 3u);
}

} // namespace
