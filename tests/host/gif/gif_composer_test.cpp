#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "gif_writer.h"
#include "platform/error.h"
#include "platform/image/gif_composer.h"
#include "platform/image/gif_delta_loop.h"

namespace {

using giftest::FrameLayout;
using giftest::GifLayout;
using giftest::Rgb;
using Rgba = std::array<int, 4>;

constexpr Rgb kRed{200, 10, 10}, kGreen{10, 200, 10}, kBlue{10, 10, 200}, kGrey{90, 90, 90};
constexpr Rgba kNone{0, 0, 0, 0};

Rgba Opaque(Rgb c) { return {c[0], c[1], c[2], 255}; }

Rgba Px(const plat::Bitmap& b, int x, int y) {
    const std::uint8_t* p = b.At(x, y);
    return {p[2], p[1], p[0], p[3]};
}

// Palette: 0 red, 1 green, 2 blue, 3 grey.
FrameLayout Solid(int left, int top, int w, int h, std::uint8_t index, int disposal = 0,
                  int transparent = -1) {
    FrameLayout f;
    f.left = left;
    f.top = top;
    f.width = w;
    f.height = h;
    f.indices.assign(std::size_t(w) * h, index);
    f.controls = {{disposal, 10, transparent}};
    return f;
}

GifLayout Screen(int w, int h) {
    GifLayout s;
    s.width = w;
    s.height = h;
    s.globalPalette = {kRed, kGreen, kBlue, kGrey};
    return s;
}

std::vector<plat::Bitmap> Compose(const GifLayout& s) {
    const std::vector<std::uint8_t> data = giftest::WriteGif(s);
    return plat::ComposeAll(plat::DecodeGif(data.data(), data.size()));
}

struct DisposalCase {
    int disposal;
    Rgba underFrame1;    // at a pixel that frame 1 covered, after frame 2 is drawn
    Rgba firstFrameArea; // the same when frame 0 was only partly drawn there (see below)
};

void PrintTo(const DisposalCase& c, std::ostream* os) { *os << "disposal " << c.disposal; }

class Disposal : public ::testing::TestWithParam<DisposalCase> {};

// Frame 0 paints the left half red; frame 1 paints a green 2 x 2 at (1, 1) with the
// method under test; frame 2 paints one blue pixel at (5, 5).
TEST_P(Disposal, AppliesBeforeTheNextFrame) {
    const DisposalCase& c = GetParam();
    GifLayout s = Screen(6, 6);
    s.frames = {Solid(0, 0, 2, 6, 0, 1), Solid(1, 1, 2, 2, 1, c.disposal), Solid(5, 5, 1, 1, 2)};
    const std::vector<plat::Bitmap> f = Compose(s);
    ASSERT_EQ(f.size(), 3u);
    // Frame 1 as shown: green on top of red.
    EXPECT_EQ(Px(f[1], 1, 1), Opaque(kGreen));
    EXPECT_EQ(Px(f[1], 2, 2), Opaque(kGreen));
    EXPECT_EQ(Px(f[1], 0, 1), Opaque(kRed));
    // After disposal: (1, 1) lay on red, (2, 2) on nothing.
    EXPECT_EQ(Px(f[2], 1, 1), c.underFrame1);
    EXPECT_EQ(Px(f[2], 2, 2), c.firstFrameArea);
    EXPECT_EQ(Px(f[2], 5, 5), Opaque(kBlue));
    EXPECT_EQ(Px(f[2], 0, 0), Opaque(kRed));
    EXPECT_EQ(Px(f[2], 4, 0), kNone);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, Disposal,
    ::testing::Values(DisposalCase{0, Opaque(kGreen), Opaque(kGreen)},  // no method given: left in place
                      DisposalCase{1, Opaque(kGreen), Opaque(kGreen)},  // do not dispose
                      DisposalCase{2, kNone, kNone},                    // cleared to transparent
                      DisposalCase{3, Opaque(kRed), kNone},             // what was there before
                      DisposalCase{5, Opaque(kGreen), Opaque(kGreen)}), // undefined methods act as none
    [](const ::testing::TestParamInfo<DisposalCase>& info) {
        return "method" + std::to_string(info.param.disposal);
    });

TEST(GifCompose, RestorePreviousOnTheFirstFrameGoesBackToNothing) {
    GifLayout s = Screen(4, 4);
    s.frames = {Solid(0, 0, 4, 4, 0, 3), Solid(0, 0, 1, 1, 1, 3)};
    const auto f = Compose(s);
    EXPECT_EQ(Px(f[0], 2, 2), Opaque(kRed));
    EXPECT_EQ(Px(f[1], 2, 2), kNone);
    EXPECT_EQ(Px(f[1], 0, 0), Opaque(kGreen));
}

TEST(GifCompose, ConsecutiveRestorePreviousFramesStackCorrectly) {
    GifLayout s = Screen(4, 1);
    s.frames = {Solid(0, 0, 4, 1, 0, 1), Solid(0, 0, 2, 1, 1, 3), Solid(1, 0, 2, 1, 2, 3),
                Solid(3, 0, 1, 1, 3)};
    const auto f = Compose(s);
    // Frame 2 sees frame 1 removed; frame 3 sees frame 2 removed, i.e. red again.
    EXPECT_EQ(Px(f[2], 0, 0), Opaque(kRed));
    EXPECT_EQ(Px(f[2], 1, 0), Opaque(kBlue));
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(Px(f[3], x, 0), Opaque(kRed)) << x;
    EXPECT_EQ(Px(f[3], 3, 0), Opaque(kGrey));
}

TEST(GifCompose, TransparentIndexShowsWhatLiesBeneath) {
    GifLayout s = Screen(3, 1);
    FrameLayout top = Solid(0, 0, 3, 1, 1, 1, 3);
    top.indices = {3, 1, 3};
    s.frames = {Solid(0, 0, 2, 1, 0, 1), top};
    const auto f = Compose(s);
    EXPECT_EQ(Px(f[1], 0, 0), Opaque(kRed));
    EXPECT_EQ(Px(f[1], 1, 0), Opaque(kGreen));
    EXPECT_EQ(Px(f[1], 2, 0), kNone);
}

TEST(GifCompose, TransparencyOnTheFirstFrameLeavesAlphaZero) {
    GifLayout s = Screen(2, 1);
    FrameLayout only = Solid(0, 0, 2, 1, 2, 0, 2);
    only.indices = {2, 0};
    s.frames = {only};
    const auto f = Compose(s);
    EXPECT_EQ(Px(f[0], 0, 0), kNone);
    EXPECT_EQ(Px(f[0], 1, 0), Opaque(kRed));
}

TEST(GifCompose, LocalTableColoursItsFrameOnly) {
    GifLayout s = Screen(2, 1);
    FrameLayout local = Solid(1, 0, 1, 1, 1);
    local.localPalette = {kGrey, kBlue};
    s.frames = {Solid(0, 0, 1, 1, 1), local, Solid(0, 0, 1, 1, 2)};
    const auto f = Compose(s);
    EXPECT_EQ(Px(f[1], 0, 0), Opaque(kGreen));
    EXPECT_EQ(Px(f[1], 1, 0), Opaque(kBlue));
    EXPECT_EQ(Px(f[2], 0, 0), Opaque(kBlue)); // global index 2
}

TEST(GifCompose, IndexPastTheColourTableIsNotPainted) {
    GifLayout s;
    s.width = 2;
    s.height = 1;
    s.globalPalette = {kRed, kGreen}; // two entries, codes can still say 2 or 3
    FrameLayout f = Solid(0, 0, 2, 1, 0);
    f.indices = {1, 3};
    s.frames = {f};
    const auto out = Compose(s);
    EXPECT_EQ(Px(out[0], 0, 0), Opaque(kGreen));
    EXPECT_EQ(Px(out[0], 1, 0), kNone);
}

TEST(GifCompose, FramesReachingPastTheScreenAreClipped) {
    GifLayout s = Screen(4, 4);
    s.frames = {Solid(3, 2, 3, 4, 1, 2), Solid(10, 10, 5, 5, 2), Solid(0, 0, 1, 1, 3)};
    const auto f = Compose(s);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Px(f[0], x, y), x == 3 && y >= 2 ? Opaque(kGreen) : kNone) << x << "," << y;
    EXPECT_EQ(Px(f[1], 3, 3), kNone); // cleared by disposal 2, clipped the same way
    EXPECT_EQ(Px(f[2], 0, 0), Opaque(kGrey));
}

TEST(GifCompose, InterlacedFrameLandsInPictureOrder) {
    GifLayout s = Screen(1, 5);
    FrameLayout f = Solid(0, 0, 1, 5, 0);
    f.indices = {0, 1, 2, 3, 0};
    f.interlaced = true;
    s.frames = {f};
    const auto out = Compose(s);
    EXPECT_EQ(Px(out[0], 0, 1), Opaque(kGreen));
    EXPECT_EQ(Px(out[0], 0, 2), Opaque(kBlue));
    EXPECT_EQ(Px(out[0], 0, 3), Opaque(kGrey));
}

TEST(GifCompose, PixelsTheDataDidNotDeliverAreNotPainted) {
    GifLayout s = Screen(4, 4);
    FrameLayout under = Solid(0, 0, 4, 4, 0);
    FrameLayout shortFrame = Solid(0, 0, 4, 4, 1);
    // min code size 2: clear, five literals, end: only five of sixteen pixels.
    shortFrame.rawData = giftest::PackCodes({{4, 3}, {1, 3}, {1, 3}, {1, 3}, {1, 4}, {1, 4}, {5, 4}});
    s.frames = {under, shortFrame};
    const auto f = Compose(s);
    EXPECT_EQ(Px(f[1], 3, 0), Opaque(kGreen));
    EXPECT_EQ(Px(f[1], 0, 1), Opaque(kGreen));
    EXPECT_EQ(Px(f[1], 1, 1), Opaque(kRed));
    EXPECT_EQ(Px(f[1], 3, 3), Opaque(kRed));
}

TEST(GifCompose, ShortInterlacedFramePaintsTheRowsOfTheFirstPasses) {
    GifLayout s = Screen(1, 8);
    FrameLayout f = Solid(0, 0, 1, 8, 1);
    f.interlaced = true;
    // Two pixels arrive: the first row of pass 1 (row 0) and of pass 2 (row 4).
    f.rawData = giftest::PackCodes({{4, 3}, {1, 3}, {2, 3}, {5, 3}});
    s.frames = {f};
    const auto out = Compose(s);
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(Px(out[0], 0, y), y == 0 ? Opaque(kGreen) : y == 4 ? Opaque(kBlue) : kNone) << y;
}

TEST(GifCompose, ComposerFollowsOrderRestartsAndReplaysJumps) {
    GifLayout s = Screen(3, 1);
    s.frames = {Solid(0, 0, 1, 1, 0, 1), Solid(1, 0, 1, 1, 1, 2), Solid(2, 0, 1, 1, 2, 1)};
    const std::vector<std::uint8_t> data = giftest::WriteGif(s);
    const plat::GifFile gif = plat::DecodeGif(data.data(), data.size());
    const std::vector<plat::Bitmap> all = plat::ComposeAll(gif);

    plat::GifComposer c(gif);
    for (int round = 0; round < 2; ++round) // after the last frame, frame 0 starts over
        for (std::size_t i = 0; i < 3; ++i) {
            c.Compose(i);
            EXPECT_EQ(c.Canvas().pixels, all[i].pixels) << "round " << round << " frame " << i;
        }
    c.Compose(0);
    c.Compose(2); // a jump replays frame 1 and its disposal
    EXPECT_EQ(c.Canvas().pixels, all[2].pixels);
    c.Compose(1); // going back replays from the start
    EXPECT_EQ(c.Canvas().pixels, all[1].pixels);
    c.Reset();
    EXPECT_EQ(Px(c.Canvas(), 0, 0), kNone);
    EXPECT_THROW(c.Compose(3), plat::Error);
}

// Frames of every kind in one loop: disposals 0 to 3, transparency, an interlaced frame,
// a local table, frames past the screen's edge and one the data ends early.
GifLayout VariedLoop() {
    GifLayout s = Screen(9, 7);
    FrameLayout speckled = Solid(1, 1, 6, 5, 3, 1, 0);
    for (std::size_t i = 0; i < speckled.indices.size(); i += 3)
        speckled.indices[i] = std::uint8_t(1 + i % 3);
    FrameLayout interlaced = Solid(2, 0, 3, 7, 2, 3);
    for (std::size_t i = 0; i < interlaced.indices.size(); ++i)
        interlaced.indices[i] = std::uint8_t(i % 4);
    interlaced.interlaced = true;
    FrameLayout local = Solid(6, 4, 5, 5, 1, 2);
    local.localPalette = {kBlue, kGrey};
    FrameLayout shortFrame = Solid(0, 0, 4, 4, 1);
    shortFrame.rawData = giftest::PackCodes({{4, 3}, {1, 3}, {1, 3}, {1, 3}, {1, 4}, {1, 4}, {5, 4}});
    s.frames = {Solid(0, 0, 9, 7, 0, 1),   speckled,  Solid(4, 2, 2, 2, 1, 2), interlaced, local,
                Solid(-2, -1, 4, 3, 3, 1), shortFrame};
    return s;
}

// Every pixel that differs between two frames lies inside what Compose says changed.
TEST(GifCompose, ChangedPartHoldsEveryPixelThatChanged) {
    const std::vector<std::uint8_t> data = giftest::WriteGif(VariedLoop());
    const plat::GifFile gif = plat::DecodeGif(data.data(), data.size());
    const std::vector<plat::Bitmap> all = plat::ComposeAll(gif);
    plat::GifComposer c(gif);
    c.Compose(0);
    for (std::size_t step = 1; step <= 2 * all.size(); ++step) {
        const std::size_t i = step % all.size(), before = (step - 1) % all.size();
        const plat::GifRect changed = c.Compose(i);
        for (int y = 0; y < gif.screenHeight; ++y)
            for (int x = 0; x < gif.screenWidth; ++x) {
                const bool inside =
                    x >= changed.left && x < changed.right && y >= changed.top && y < changed.bottom;
                if (!inside) {
                    EXPECT_EQ(Px(all[before], x, y), Px(all[i], x, y))
                        << "frame " << i << " at " << x << "," << y;
                }
            }
    }
}

TEST(GifCompose, ChangedPartIsTheFrameAndWhatThePreviousOneGaveBack) {
    GifLayout s = Screen(10, 10);
    s.frames = {Solid(0, 0, 10, 10, 0, 1), Solid(1, 1, 2, 2, 1, 2), Solid(6, 5, 2, 3, 2, 3),
                Solid(8, 8, 4, 4, 3, 1), Solid(0, 9, 1, 1, 1, 1)};
    const std::vector<std::uint8_t> data = giftest::WriteGif(s);
    const plat::GifFile gif = plat::DecodeGif(data.data(), data.size());
    plat::GifComposer c(gif);
    struct Case {
        std::size_t frame;
        plat::GifRect changed;
    };
    const Case cases[] = {
        {0, {0, 0, 10, 10}}, // a start: everything
        {1, {1, 1, 3, 3}},   // after a frame that is kept: its own rectangle
        {2, {1, 1, 8, 8}},   // after one that clears: both
        {3, {6, 5, 10, 10}}, // after one that restores: both, clipped to the screen
        {2, {0, 0, 10, 10}}, // a jump back
        {4, {0, 0, 10, 10}}, // a jump ahead
        {0, {0, 0, 10, 10}}, // around again
    };
    for (const Case& k : cases) {
        const plat::GifRect r = c.Compose(k.frame);
        EXPECT_EQ((std::array{r.left, r.top, r.right, r.bottom}),
                  (std::array{k.changed.left, k.changed.top, k.changed.right, k.changed.bottom}))
            << "frame " << k.frame;
    }
}

// The loop of changes turns each frame's picture into the next one's, round and round, on a
// surface of the caller's blank and fourth byte, and says exactly where it changed them.
TEST(GifDeltaLoop, ReplaysEveryFrameFromTheChangesAlone) {
    const std::vector<std::uint8_t> data = giftest::WriteGif(VariedLoop());
    const plat::GifFile gif = plat::DecodeGif(data.data(), data.size());
    const std::size_t w = std::size_t(gif.screenWidth), count = w * std::size_t(gif.screenHeight);
    std::vector<std::uint32_t> expected(count), picture(count);
    plat::GifSurface surface;
    surface.pixels = reinterpret_cast<std::uint8_t*>(expected.data());
    surface.stride = w * 4;
    const std::uint8_t blank[4] = {11, 22, 33, 44};
    std::copy(blank, blank + 4, surface.blank);
    surface.fourth = 7;
    plat::GifComposer composer(gif, surface);
    const std::optional<plat::GifDeltaLoop> loop = plat::GifDeltaLoop::Build(gif, surface);
    ASSERT_TRUE(loop);
    ASSERT_EQ(loop->Frames(), gif.frames.size());
    composer.Compose(0);
    picture = expected;
    plat::GifSurface target = surface;
    target.pixels = reinterpret_cast<std::uint8_t*>(picture.data());
    for (std::size_t step = 1; step <= 3 * gif.frames.size(); ++step) {
        const std::size_t index = step % gif.frames.size();
        const std::vector<std::uint32_t> before = picture;
        const plat::GifRect changed = loop->Apply(index, target);
        composer.Compose(index);
        ASSERT_EQ(picture, expected) << "frame " << index << ", step " << step;
        plat::GifRect differ{gif.screenWidth, gif.screenHeight, 0, 0};
        for (int y = 0; y < gif.screenHeight; ++y)
            for (int x = 0; x < gif.screenWidth; ++x)
                if (before[std::size_t(y) * w + std::size_t(x)] !=
                    picture[std::size_t(y) * w + std::size_t(x)])
                    differ = {std::min(differ.left, x), std::min(differ.top, y),
                              std::max(differ.right, x + 1), std::max(differ.bottom, y + 1)};
        if (differ.Empty()) differ = {};
        EXPECT_EQ((std::array{changed.left, changed.top, changed.right, changed.bottom}),
                  (std::array{differ.left, differ.top, differ.right, differ.bottom}))
            << "frame " << index;
    }
}

TEST(GifDeltaLoop, MoreThan256ChangedColoursAreLeftToTheComposer) {
    // Two frames of `each` pixels, every pixel a colour of its own in each: the loop's changes
    // hold twice as many colours.
    for (const int each : {128, 129}) {
        GifLayout s = Screen(each, 1);
        FrameLayout a = Solid(0, 0, each, 1, 0, 1), b = Solid(0, 0, each, 1, 0, 1);
        a.localPalette.resize(256);
        b.localPalette.resize(256);
        for (int i = 0; i < each; ++i) {
            a.indices[std::size_t(i)] = b.indices[std::size_t(i)] = std::uint8_t(i);
            a.localPalette[std::size_t(i)] = Rgb{std::uint8_t(i), 1, 1};
            b.localPalette[std::size_t(i)] = Rgb{std::uint8_t(i), 2, 2};
        }
        s.frames = {a, b};
        const std::vector<std::uint8_t> data = giftest::WriteGif(s);
        const plat::GifFile gif = plat::DecodeGif(data.data(), data.size());
        EXPECT_EQ(plat::GifDeltaLoop::Build(gif, plat::GifSurface{}).has_value(), 2 * each <= 256) << each;
    }
}

TEST(GifCompose, ComposeAllRefusesMoreMemoryThanTheLimit) {
    GifLayout s = Screen(100, 100);
    s.frames = {Solid(0, 0, 1, 1, 0), Solid(0, 0, 1, 1, 1)};
    const std::vector<std::uint8_t> data = giftest::WriteGif(s);
    const plat::GifFile gif = plat::DecodeGif(data.data(), data.size());
    plat::GifLimits limits;
    limits.maxComposedBytes = 2 * 100 * 100 * 4 - 1;
    EXPECT_THROW(plat::ComposeAll(gif, limits), plat::Error);
    limits.maxComposedBytes += 1;
    EXPECT_EQ(plat::ComposeAll(gif, limits).size(), 2u);
}

} // namespace
