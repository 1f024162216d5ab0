// Oversized images, and images whose data could not fill the memory they ask for, are
// refused before any pixel memory is taken.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/error.h"
#include "platform/image/png_decoder.h"
#include "tests/host/alloc_meter.h"
#include "tests/host/png/png_test_encoder.h"

namespace {

struct LimitCase {
    const char* name;
    std::uint32_t width, height;
    int depth, colorType;
    plat::PngLimits limits;
    const char* message;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class PngLimitsTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(PngLimitsTest, RejectedBeforeAllocating) {
    const LimitCase& c = GetParam();
    // A header promising a huge image, followed by a few bytes of image data.
    pngtest::Bytes png = pngtest::Signature();
    pngtest::PutChunk(png, "IHDR",
                      pngtest::Ihdr(c.width, c.height, std::uint8_t(c.depth), std::uint8_t(c.colorType)));
    pngtest::PutChunk(png, "IDAT", pngtest::Compress(pngtest::Bytes(64, 0)));
    pngtest::PutChunk(png, "IEND", {});

    allocmeter::Start();
    std::string message;
    try {
        plat::DecodePng(png.data(), png.size(), c.limits);
    } catch (const plat::Error& e) {
        message = e.what();
    }
    EXPECT_EQ(message, c.message);
    // Only the error text was allocated.
    EXPECT_LT(allocmeter::Largest(), 4096u);
}

plat::PngLimits Small() {
    plat::PngLimits l;
    l.maxWidth = 100;
    l.maxHeight = 50;
    l.maxPixels = 2000;
    return l;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PngLimitsTest,
    ::testing::Values(
        LimitCase{"too_wide", 16385, 1, 8, 6, {}, "PNG: image of 16385 x 1 pixels is larger than allowed"},
        LimitCase{"too_high", 1, 16385, 8, 6, {}, "PNG: image of 1 x 16385 pixels is larger than allowed"},
        LimitCase{"too_many_pixels",
                  16384,
                  16384,
                  16,
                  6,
                  {},
                  "PNG: image of 16384 x 16384 pixels is larger than allowed"},
        LimitCase{"largest_legal_size",
                  0x7FFFFFFF,
                  0x7FFFFFFF,
                  8,
                  0,
                  {},
                  "PNG: image of 2147483647 x 2147483647 pixels is larger than allowed"},
        LimitCase{"beyond_legal_size", 0x80000000u, 1, 8, 0, {}, "PNG: image width or height out of range"},
        // Within the limits, but 64 bytes of zeros compress to a few bytes, far too few
        // for the image: refused before its half gigabyte is allocated.
        LimitCase{"data_too_short",
                  8192,
                  8192,
                  16,
                  6,
                  {},
                  "PNG: image data too short for 8192 x 8192 pixels (12 compressed bytes)"},
        LimitCase{"caller_width", 101, 1, 8, 6, Small(),
                  "PNG: image of 101 x 1 pixels is larger than allowed"},
        LimitCase{"caller_pixels", 100, 21, 8, 6, Small(),
                  "PNG: image of 100 x 21 pixels is larger than allowed"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FillCase {
    const char* name;
    std::uint32_t width, height;
    int depth, colorType;
    bool noise;          // random samples (little compression) rather than zeros
    const char* message; // nullptr: the image decodes
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class PngPixelMemory : public ::testing::TestWithParam<FillCase> {};

// The image data inflates to exactly the image, so the only question is whether it could
// fill the bitmap of four bytes a pixel.
TEST_P(PngPixelMemory, DataMustBeAbleToFillThePixels) {
    const FillCase& c = GetParam();
    const std::size_t rowBytes = (std::size_t(c.width) * pngtest::ChannelsOf(c.colorType) * c.depth + 7) / 8;
    pngtest::Bytes filtered((rowBytes + 1) * c.height, 0);
    if (c.noise) {
        std::mt19937 rng(7);
        for (std::size_t y = 0; y < c.height; ++y)
            for (std::size_t i = 1; i <= rowBytes; ++i)
                filtered[y * (rowBytes + 1) + i] = std::uint8_t(rng());
    }
    pngtest::Bytes png = pngtest::Signature();
    pngtest::PutChunk(png, "IHDR",
                      pngtest::Ihdr(c.width, c.height, std::uint8_t(c.depth), std::uint8_t(c.colorType)));
    if (c.colorType == 3) pngtest::PutChunk(png, "PLTE", pngtest::Bytes(3u << c.depth, 0x80));
    pngtest::PutChunk(png, "IDAT", pngtest::Compress(filtered));
    pngtest::PutChunk(png, "IEND", {});

    allocmeter::Start();
    std::string message;
    try {
        const plat::PngImage img = plat::DecodePng(png.data(), png.size());
        EXPECT_EQ(img.bitmap.width, int(c.width));
        EXPECT_EQ(img.bitmap.height, int(c.height));
    } catch (const plat::Error& e) {
        message = e.what();
    }
    if (c.message) {
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
        EXPECT_LT(allocmeter::Peak(), 64 * 1024u);
    } else {
        EXPECT_EQ(message, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PngPixelMemory,
    ::testing::Values(
        // 2 KiB of data that inflates to its 2 MiB of one-bit rows, but not to the 64 MiB bitmap.
        FillCase{"one_bit_blank", 4096, 4096, 1, 0, false,
                 "PNG: image data too short for 4096 x 4096 pixels"},
        FillCase{"two_bit_palette_blank", 4096, 4096, 2, 3, false,
                 "PNG: image data too short for 4096 x 4096 pixels"},
        FillCase{"grey_alpha_blank", 2048, 2048, 8, 4, false,
                 "PNG: image data too short for 2048 x 2048 pixels"},
        // A bitmap of up to 4 MiB needs no more data than the rows; nor does one whose rows
        // take as many bytes as its pixels.
        FillCase{"one_bit_blank_within_the_allowance", 1024, 1024, 1, 0, false, nullptr},
        FillCase{"one_bit_noise", 2048, 2048, 1, 0, true, nullptr},
        FillCase{"rgba_blank", 1024, 2048, 8, 6, false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Within the limits the same header goes on to the image data.
TEST(PngLimitsTest, AtTheLimitDecodingProceeds) {
    pngtest::Bytes png = pngtest::Signature();
    pngtest::PutChunk(png, "IHDR", pngtest::Ihdr(100, 20, 8, 6));
    pngtest::PutChunk(png, "IDAT", pngtest::Compress(pngtest::Bytes(64, 0)));
    pngtest::PutChunk(png, "IEND", {});
    EXPECT_THROW(
        {
            try {
                plat::DecodePng(png.data(), png.size(), Small());
            } catch (const plat::Error& e) {
                EXPECT_STREQ(e.what(), "PNG: image data is truncated");
                throw;
            }
        },
        plat::Error);
}

} // namespace
