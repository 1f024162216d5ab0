// What a GIF may make the decoder, the composer and the view take: memory that the file's
// image data can fill, however large the rectangles it declares.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif_writer.h"
#include "platform/error.h"
#include "platform/image/gif_composer.h"
#include "platform/image/gif_decoder.h"
#include "platform/image/gif_lzw.h"
#include "tests/host/alloc_meter.h"

namespace {

constexpr std::size_t kMiB = 1 << 20;

struct HostileCase {
    const char* name;
    int screenWidth, screenHeight;
    int frameWidth, frameHeight, frames;
    bool interlaced;
    const char* error; // start of the error, or nullptr when the file decodes
    std::size_t most;  // bytes that decoding and composing every frame may take at once
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// Frames that declare a large rectangle but carry the codes of eight pixels.
std::vector<std::uint8_t> HostileGif(const HostileCase& c) {
    giftest::GifLayout g;
    g.width = c.screenWidth;
    g.height = c.screenHeight;
    g.globalPalette = giftest::TestPalette(4);
    for (int i = 0; i < c.frames; ++i) {
        giftest::FrameLayout f;
        f.width = c.frameWidth;
        f.height = c.frameHeight;
        f.interlaced = c.interlaced;
        f.rawData = giftest::LzwEncode(std::vector<std::uint8_t>(8, std::uint8_t(i % 4)), 2);
        g.frames.push_back(f);
    }
    return giftest::WriteGif(g);
}

class GifMemory : public ::testing::TestWithParam<HostileCase> {};

TEST_P(GifMemory, TinyFilesTakeLittle) {
    const HostileCase& c = GetParam();
    const std::vector<std::uint8_t> data = HostileGif(c);
    EXPECT_LE(data.size(), 120u);

    allocmeter::Start();
    std::string error;
    try {
        const plat::GifFile gif = plat::DecodeGif(data.data(), data.size());
        // What the view does next: a composer holding a canvas of the screen, every frame drawn.
        plat::GifComposer composer(gif);
        for (std::size_t i = 0; i < gif.frames.size(); ++i)
            composer.Compose(i);
        EXPECT_EQ(gif.frames.size(), std::size_t(c.frames));
        for (const plat::GifFrame& f : gif.frames)
            EXPECT_EQ(f.indices.size(), 8u);
    } catch (const plat::Error& e) {
        error = e.what();
    }
    const std::size_t peak = allocmeter::Peak();
    RecordProperty("peak_bytes", std::to_string(peak));
    if (c.error)
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    else
        EXPECT_EQ(error, "");
    EXPECT_LE(peak, c.most) << "peak of " << peak << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GifMemory,
    ::testing::Values(HostileCase{"four_huge_frames_on_a_huge_screen", 8192, 8192, 8192, 8192, 4, false,
                                  "GIF: picture of 8192 x 8192 pixels has image data for only 32", 64 * 1024},
                      HostileCase{"four_huge_frames_on_a_small_screen", 64, 64, 8192, 8192, 4, false, nullptr,
                                  64 * 1024},
                      HostileCase{"huge_interlaced_frames", 64, 64, 16384, 4096, 2, true, nullptr, 64 * 1024},
                      HostileCase{"screen_taken_from_huge_frames", 0, 0, 8192, 8192, 4, false,
                                  "GIF: picture of 8192 x 8192 pixels has image data for only 32", 64 * 1024},
                      HostileCase{"huge_screen_small_frames", 16384, 4096, 2, 4, 1, false,
                                  "GIF: picture of 16384 x 4096 pixels has image data for only 8", 64 * 1024},
                      // Up to the allowance a screen needs no data: a canvas of 4 MiB.
                      HostileCase{"screen_within_the_allowance", 1024, 1024, 2, 4, 3, false, nullptr,
                                  4 * kMiB + 64 * 1024}),
    [](const auto& info) { return std::string(info.param.name); });

// A large picture that compresses as well as LZW allows still decodes whole: a frame of one
// colour reaches the longest strings the table can hold.
TEST(GifMemory, LargeSolidPictureDecodesWhole) {
    giftest::GifLayout g;
    g.width = 2048;
    g.height = 2048;
    g.globalPalette = giftest::TestPalette(4);
    giftest::FrameLayout f;
    f.width = g.width;
    f.height = g.height;
    f.indices.assign(std::size_t(f.width) * f.height, 2);
    g.frames = {f};
    const std::vector<std::uint8_t> data = giftest::WriteGif(g);
    EXPECT_LT(data.size(), 8 * 1024u);

    const plat::GifFile gif = plat::DecodeGif(data.data(), data.size());
    ASSERT_EQ(gif.frames.size(), 1u);
    EXPECT_EQ(gif.frames[0].indices, f.indices);
    EXPECT_FALSE(gif.truncated);
}

// The output bound must hold for the stream that grows fastest: each code names the
// string being defined, so the n-th code after the clear stands for n indices.
TEST(GifMemory, LzwOutputBoundHoldsForTheFastestGrowingStream) {
    for (int mcs : {2, 5, 8}) {
        const int clear = 1 << mcs;
        std::vector<std::pair<int, int>> codes = {{clear, mcs + 1}, {0, mcs + 1}};
        int next = clear + 2, bits = mcs + 1;
        for (int n = 0; n < 6000; ++n) {
            codes.push_back({next < 4096 ? next : 4095, bits});
            if (next < 4096 && ++next == (1 << bits) && bits < 12) ++bits;
        }
        const std::vector<std::uint8_t> data = giftest::PackCodes(codes);
        std::vector<std::uint8_t> out(24 * kMiB);
        const plat::GifLzwResult r =
            plat::DecodeGifLzw(mcs, data.data(), data.size(), out.data(), out.size());
        EXPECT_GT(r.written, 4000u * 4001u / 2) << "min code size " << mcs;
        EXPECT_LE(r.written, plat::GifLzwMaxOutput(mcs, data.size())) << "min code size " << mcs;
    }
}

} // namespace
