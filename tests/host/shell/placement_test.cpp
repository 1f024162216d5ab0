#include "shell/placement.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace shell {
namespace {

constexpr int kScreenW = 1280, kScreenH = 1024;

struct BoundCase {
    int stored;
    int expected;
};

class LeftBound : public testing::TestWithParam<BoundCase> {};
TEST_P(LeftBound, PulledBackOnlyBeyondTheBounds) {
    EXPECT_EQ(CorrectLeft(GetParam().stored, kScreenW), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Table, LeftBound,
                         testing::Values(BoundCase{-71, 550}, BoundCase{-70, -70}, BoundCase{-69, -69},
                                         BoundCase{0, 0}, BoundCase{kScreenW - 31, kScreenW - 31},
                                         BoundCase{kScreenW - 30, kScreenW - 30},
                                         BoundCase{kScreenW - 29, 550},
                                         BoundCase{kScreenW + 200, 550}, // a monitor to the right
                                         BoundCase{INT_MIN, 550}, BoundCase{INT_MAX, 550}));

class TopBound : public testing::TestWithParam<BoundCase> {};
TEST_P(TopBound, PulledBackOnlyBeyondTheBounds) {
    EXPECT_EQ(CorrectTop(GetParam().stored, kScreenH), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Table, TopBound,
                         testing::Values(BoundCase{-141, 350}, BoundCase{-140, -140}, BoundCase{-139, -139},
                                         BoundCase{0, 0}, BoundCase{kScreenH - 31, kScreenH - 31},
                                         BoundCase{kScreenH - 30, kScreenH - 30},
                                         BoundCase{kScreenH - 29, 350},
                                         BoundCase{kScreenH + 10, 350}, // a monitor below
                                         BoundCase{INT_MIN, 350}, BoundCase{INT_MAX, 350}));

TEST(Bounds, LeftAndTopAreCorrectedIndependently) {
    // The Left bound is not the Top bound: a value that is fine for one is off for the other.
    EXPECT_EQ(CorrectLeft(-100, kScreenW), 550);
    EXPECT_EQ(CorrectTop(-100, kScreenH), -100);
    EXPECT_EQ(CorrectLeft(1100, kScreenW), 1100);
    EXPECT_EQ(CorrectTop(1100, kScreenH), 350);
    // The screen's own size decides, not the other axis.
    EXPECT_EQ(CorrectLeft(1000, 1030), 1000);
    EXPECT_EQ(CorrectLeft(1000, 1029), 550);
    EXPECT_EQ(CorrectTop(1000, 1030), 1000);
    EXPECT_EQ(CorrectTop(1000, 1029), 350);
}

// Stored positions with several monitors: kept on any monitor by its own margins,
// otherwise corrected against the primary screen, each axis on its own.
struct MonitorCase {
    const char* what;
    std::vector<Rect> monitors;
    Position stored;
    Position expected;
};

const Rect kPrimary{0, 0, kScreenW, kScreenH};
const Rect kRight{kScreenW, 0, kScreenW + 1024, 768}; // 1024 x 768 to the right of the primary
const Rect kLeftAbove{-1920, -1080, 0, 0};            // 1920 x 1080 up and to the left

class StoredOnMonitors : public testing::TestWithParam<MonitorCase> {};
TEST_P(StoredOnMonitors, KeptOnAnyMonitorElseCorrectedAgainstThePrimary) {
    const MonitorCase& c = GetParam();
    Measures m{kScreenW, kScreenH - 30, kScreenW, kScreenH};
    EXPECT_EQ(CorrectStoredPosition(c.stored, m, c.monitors), c.expected) << c.what;
}
INSTANTIATE_TEST_SUITE_P(
    Table, StoredOnMonitors,
    testing::Values(
        MonitorCase{"on the second monitor", {kPrimary, kRight}, {1500, 300}, {1500, 300}},
        MonitorCase{"near the second monitor's far corner", {kPrimary, kRight}, {2250, 700}, {2250, 700}},
        MonitorCase{"beyond the second monitor's right margin", {kPrimary, kRight}, {2300, 300}, {550, 300}},
        MonitorCase{"below the second monitor", {kPrimary, kRight}, {1500, 800}, {550, 800}},
        MonitorCase{"off the primary's left", {kPrimary, kRight}, {-71, 300}, {550, 300}},
        MonitorCase{"second monitor's bounds",
                    {kPrimary, kRight},
                    {kScreenW + 1024 - 30, 768 - 30},
                    {kScreenW + 1024 - 30, 768 - 30}},
        MonitorCase{"one past its right bound", {kPrimary, kRight}, {kScreenW + 1024 - 29, 300}, {550, 300}},
        MonitorCase{"one past its bottom bound", {kPrimary, kRight}, {1500, 768 - 29}, {550, 739}},
        MonitorCase{"above its top margin", {kPrimary, kRight}, {1500, -141}, {550, 350}},
        MonitorCase{"a monitor up and to the left", {kPrimary, kLeftAbove}, {-1500, -900}, {-1500, -900}},
        MonitorCase{"off it: both axes corrected", {kPrimary, kLeftAbove}, {-1500, -1300}, {550, 350}},
        MonitorCase{"primary only: its bounds", {kPrimary}, {-70, -140}, {-70, -140}},
        MonitorCase{"primary only: a monitor that is gone", {kPrimary}, {1500, 300}, {550, 300}},
        MonitorCase{"no monitors reported: the primary rule", {}, {100, 2000}, {100, 350}}));

// A tree that moves to a monitor of another scale takes its new set's size inside the
// rectangle the system suggests.
struct RescaleCase {
    const char* what;
    Rect suggested;
    int width, height;
    bool hasCursor;
    Position cursor;
    Position expected;
};

class Rescale : public testing::TestWithParam<RescaleCase> {};
TEST_P(Rescale, KeepsThePointUnderTheCursorElseCentres) {
    const RescaleCase& c = GetParam();
    EXPECT_EQ(PlaceAtNewScale(c.suggested, c.width, c.height, c.hasCursor ? &c.cursor : nullptr), c.expected)
        << c.what;
}
INSTANTIATE_TEST_SUITE_P(
    Table, Rescale,
    testing::Values(
        RescaleCase{"same size, no cursor", {1300, 100, 1664, 522}, 364, 422, false, {}, {1300, 100}},
        RescaleCase{
            "same size, cursor inside", {1300, 100, 1664, 522}, 364, 422, true, {1400, 300}, {1300, 100}},
        // 144 DPI suggests 273 x 317 for 182 x 211; the 150 % set is 273 x 317 as well.
        RescaleCase{
            "smaller set, no cursor: centred", {1300, 100, 1700, 600}, 380, 450, false, {}, {1310, 125}},
        RescaleCase{"smaller set, cursor at a quarter",
                    {1300, 100, 1700, 600},
                    380,
                    450,
                    true,
                    {1400, 225},
                    {1305, 112}},
        RescaleCase{"cursor at the suggested corner",
                    {1300, 100, 1700, 600},
                    380,
                    450,
                    true,
                    {1300, 100},
                    {1300, 100}},
        RescaleCase{
            "cursor outside: centred", {1300, 100, 1700, 600}, 380, 450, true, {200, 200}, {1310, 125}},
        RescaleCase{"larger set, no cursor", {0, 0, 100, 100}, 120, 80, false, {}, {-10, 10}},
        RescaleCase{"empty suggestion", {50, 60, 50, 60}, 200, 250, true, {50, 60}, {-50, -65}}));

TEST(FirstRun, RightEdgeFiveInsideTheWorkAreaWidthBottomAtItsHeight) {
    Measures m{1280, 994, kScreenW, kScreenH}; // a taskbar of 30 pixels
    EXPECT_EQ(FirstRunPosition(m, 200, 250), (Position{1075, 744}));
    // The animated trees place with the stored height (219), then take the view's (211).
    EXPECT_EQ(FirstRunPosition(m, 182, 219), (Position{1093, 775}));
    // Larger than the work area: off the top-left, as computed.
    EXPECT_EQ(FirstRunPosition(m, 1400, 1100), (Position{-125, -106}));
}

struct RandomCase {
    int workW, workH, width, height;
    std::vector<int> ranges; // the ranges the generator is asked for, in order
    Position expected;       // with a generator that answers range - 1
};

class RandomPlacement : public testing::TestWithParam<RandomCase> {};
TEST_P(RandomPlacement, DrawsLeftThenTopBelowTheFreeRanges) {
    const auto& c = GetParam();
    std::vector<int> asked;
    auto random = [&](int range) {
        asked.push_back(range);
        return range - 1;
    };
    Position p = RandomPosition(Measures{c.workW, c.workH, kScreenW, kScreenH}, c.width, c.height, random);
    EXPECT_EQ(asked, c.ranges);
    EXPECT_EQ(p, c.expected);
}
INSTANTIATE_TEST_SUITE_P(Table, RandomPlacement,
                         testing::Values(RandomCase{1280, 994, 200, 250, {1075, 744}, {1074, 743}},
                                         // a range of exactly 1 allows only 0
                                         RandomCase{206, 251, 200, 250, {1, 1}, {0, 0}},
                                         // zero ranges give 0 without asking the generator
                                         RandomCase{205, 250, 200, 250, {}, {0, 0}},
                                         // negative ranges: the tree is larger than the work area
                                         RandomCase{100, 100, 200, 250, {}, {0, 0}},
                                         // one axis free, the other not
                                         RandomCase{1280, 200, 200, 250, {1075}, {1074, 0}},
                                         RandomCase{150, 994, 200, 250, {744}, {0, 743}}));

TEST(RandomBelow, PassesPositiveRangesToTheGenerator) {
    EXPECT_EQ(RandomBelow(7, [](int r) { return r / 2; }), 3);
    EXPECT_EQ(RandomBelow(0, [](int) { return 99; }), 0);
    EXPECT_EQ(RandomBelow(-5, [](int) { return 99; }), 0);
}

} // namespace
} // namespace shell

namespace shell {
namespace {

// An X11 desktop: monitors anywhere on the root window, the primary one not always at 0, 0,
// and a work area that a top bar or a side panel moves in from the monitor's edges. A tree
// keeps its place on whatever monitor it lies; one left on a monitor that went away, or off
// a resolution that shrank, comes back by the rule of a stored place.
struct DesktopCase {
    const char* what;
    Desktop desktop;
    Position stored;
    Position expected;
};

const Rect kTopBarWork{0, 32, 1280, 1024};                      // a 32-pixel top bar
const Rect kSecondLeft{-1920, 0, 0, 1080};                      // a monitor left of the primary
const Rect kPrimaryAside{1920, 0, 1920 + 1280, 1024};           // the primary to the right of it
const Rect kPrimaryAsideWork{1920, 27, 1920 + 1280 - 48, 1024}; // and its work area with panels
const Rect kSmall{0, 0, 1024, 768};                             // the same output at a lower resolution

class DesktopPlaces : public testing::TestWithParam<DesktopCase> {};
TEST_P(DesktopPlaces, KeptOnAnyMonitorElseCorrectedFromThePrimarysCorner) {
    const DesktopCase& c = GetParam();
    EXPECT_EQ(CorrectedPlace(c.stored, c.desktop), c.expected) << c.what;
}
INSTANTIATE_TEST_SUITE_P(
    Table, DesktopPlaces,
    testing::Values(
        DesktopCase{"one monitor, on it", {kTopBarWork, kPrimary, {kPrimary}}, {900, 700}, {900, 700}},
        DesktopCase{
            "one monitor, its far bounds", {kTopBarWork, kPrimary, {kPrimary}}, {1250, 994}, {1250, 994}},
        DesktopCase{"one monitor, past both", {kTopBarWork, kPrimary, {kPrimary}}, {1251, 995}, {550, 350}},
        DesktopCase{
            "the resolution shrank under the tree", {kSmall, kSmall, {kSmall}}, {1200, 900}, {550, 350}},
        DesktopCase{"shrank, only across", {kSmall, kSmall, {kSmall}}, {1200, 300}, {550, 300}},
        DesktopCase{"a second monitor left of the primary",
                    {kPrimaryAsideWork, kPrimaryAside, {kSecondLeft, kPrimaryAside}},
                    {-1000, 500},
                    {-1000, 500}},
        DesktopCase{"that monitor went away: back on the primary, counted from its corner",
                    {kPrimaryAsideWork, kPrimaryAside, {kPrimaryAside}},
                    {-1000, 500},
                    {1920 + 550, 500}},
        DesktopCase{"on the primary away from the origin",
                    {kPrimaryAsideWork, kPrimaryAside, {kPrimaryAside}},
                    {2500, 900},
                    {2500, 900}},
        DesktopCase{"above every monitor",
                    {kPrimaryAsideWork, kPrimaryAside, {kSecondLeft, kPrimaryAside}},
                    {2500, -141},
                    {2500, 350}}));

TEST(DesktopPlaces, FirstRunAndRandomLieInThePrimarysWorkArea) {
    const Desktop d{kPrimaryAsideWork, kPrimaryAside, {kSecondLeft, kPrimaryAside}};
    // The right edge 5 pixels inside the work area, the bottom on it, below the top bar.
    EXPECT_EQ(FirstRunPlace(d, 182, 211), (Position{1920 + 1280 - 48 - 5 - 182, 1024 - 211}));
    const Desktop top{kTopBarWork, kPrimary, {kPrimary}};
    EXPECT_EQ(FirstRunPlace(top, 200, 250), (Position{1280 - 5 - 200, 1024 - 250}));
    // The highest and the lowest draw stay inside the work area, left and top included.
    const auto highest = [](int range) { return range - 1; };
    const auto lowest = [](int) { return 0; };
    EXPECT_EQ(RandomPlace(top, 200, 250, lowest), (Position{0, 32}));
    EXPECT_EQ(RandomPlace(top, 200, 250, highest), (Position{1280 - 200 - 5 - 1, 32 + (992 - 250) - 1}));
    EXPECT_EQ(RandomPlace(d, 182, 211, lowest), (Position{1920, 27}));
}

} // namespace
} // namespace shell
