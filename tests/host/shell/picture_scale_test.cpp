#include "shell/picture_scale.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace shell {
namespace {

constexpr std::array<int, 6> kSets{100, 125, 150, 200, 250, 300};

struct DpiCase {
    int dpi;
    int expected;
};

class Nearest : public testing::TestWithParam<DpiCase> {};
TEST_P(Nearest, SetNearestToTheDisplaysScale) {
    EXPECT_EQ(NearestScale(GetParam().dpi, kSets), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Table, Nearest,
                         testing::Values(DpiCase{96, 100}, DpiCase{120, 125}, DpiCase{144, 150},
                                         DpiCase{192, 200}, DpiCase{240, 250}, DpiCase{288, 300},
                                         DpiCase{72, 100},  // below every set
                                         DpiCase{480, 300}, // 500 %: the largest set
                                         DpiCase{108, 125}, // 112.5 %: halfway, the larger set
                                         DpiCase{107, 100}, // just below halfway
                                         DpiCase{168, 200}, // 175 %: halfway between 150 and 200
                                         DpiCase{167, 150}, DpiCase{0, 100}, DpiCase{-96, 100}));

TEST(Nearest, OnlyTheSetsThereAre) {
    const std::vector<int> base{100};
    EXPECT_EQ(NearestScale(192, base), 100);
    const std::vector<int> unordered{300, 100, 150};
    EXPECT_EQ(NearestScale(192, unordered), 150);
    EXPECT_EQ(NearestScale(240, unordered), 300);
    EXPECT_EQ(NearestScale(192, std::vector<int>{}), 100);
}

TEST(Nearest, NeverFarOffTheScaledSize) {
    // With the sets above, from 100 % to 300 % the chosen set is within 15 % of the scale.
    for (int dpi = 96; dpi <= 288; ++dpi) {
        const double wanted = dpi / 96.0, got = NearestScale(dpi, kSets) / 100.0;
        EXPECT_LE(std::abs(got / wanted - 1.0), 0.15) << dpi;
    }
}

TEST(DesktopDpi, FontDpiOrWindowScaleWhicheverIsMore) {
    struct {
        int xftDpi1024, windowScale, dpi;
    } cases[] = {
        {-1, 1, 96},          // nothing set
        {0, 1, 96},           //
        {96 * 1024, 1, 96},   //
        {144 * 1024, 1, 144}, // 150 % by the font DPI alone
        {147 * 1024 + 511, 1, 147},
        {147 * 1024 + 512, 1, 148},
        {96 * 1024, 2, 192},  // fonts scaled apart from windows: still 200 %
        {192 * 1024, 2, 192}, // the font DPI of a screen at scale 2: 200 %, not 400 %
        {240 * 1024, 2, 240}, // larger fonts on top of scale 2
        {-1, 2, 192},
        {-1, 0, 96},
    };
    for (auto c : cases)
        EXPECT_EQ(shell::DesktopDpi(c.xftDpi1024, c.windowScale), c.dpi)
            << c.xftDpi1024 << " at " << c.windowScale;
}

TEST(ScaleLength, RoundsToTheNearestPixel) {
    EXPECT_EQ(ScaleLength(219, 100), 219);
    EXPECT_EQ(ScaleLength(219, 200), 438);
    EXPECT_EQ(ScaleLength(219, 150), 329); // 328.5
    EXPECT_EQ(ScaleLength(223, 125), 279); // 278.75
    EXPECT_EQ(ScaleLength(-70, 150), -105);
    EXPECT_EQ(ScaleLength(0, 300), 0);
}

} // namespace
} // namespace shell
