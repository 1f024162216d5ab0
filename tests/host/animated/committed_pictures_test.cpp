// The animations and masks the three trees carry at every display scale, decoded with
// the program's own decoders: the outline holds only painted pixels in every frame, no displayed pixel is
// pure black, each mask fits its animation, and the outline built from a mask covers
// exactly its black pixels. The mask bits are also counted straight from the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "animated/mask_runs.h"
#include "animated/outline_rects.h"
#include "platform/image/bmp_reader.h"
#include "platform/image/gif_composer.h"
#include "platform/image/gif_decoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a file under resources/ of the directory named by TREE_SOURCE_DIR, or of the working
// directory when that is unset. A missing file gives an empty vector, which SetUp rejects.
Bytes ReadResource(const std::string& relative) {
    const char* root = std::getenv("TREE_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/resources/" + relative, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Tree {
    const char* name;
    int width, height, frames; // size at 100 %
};

// Sizes at 100 % and frame counts the committed animations are checked against; every other scale
// derives its size from these.
const Tree kTrees[] = {
    {"Glimmerlode", 182, 211, 11},
    {"Quorrisk", 342, 211, 7},
    {"Vudododoz", 190, 225, 50},
};

// One tree's set at one scale: tree.gif and mask.bmp at 100 %, tree-200.gif and
// mask-200.bmp at 200 %, its size scaled and rounded half up.
struct Set {
    Tree tree;
    int percent;
    std::string file(const char* stem, const char* extension) const {
        // At 100 % the name carries no suffix, so Glimmerlode gives Glimmerlode/tree.gif, and at
        // 150 % Glimmerlode/tree-150.gif.
        std::string scale = percent == 100 ? "" : "-" + std::to_string(percent);
        return std::string(tree.name) + "/" + stem + scale + "." + extension;
    }
    // Rounds half up: Glimmerlode's width 182 at 125 % gives (22750 + 50) / 100 = 228.
    int width() const { return (tree.width * percent + 50) / 100; }
    int height() const { return (tree.height * percent + 50) / 100; }
};

// Lets gtest show a failing parameter as, for example, Quorrisk at 150 %.
void PrintTo(const Set& s, std::ostream* os) { *os << s.tree.name << " at " << s.percent << " %"; }

// Each of the three trees at each of the six scales, eighteen sets in all.
std::vector<Set> EverySet() {
    std::vector<Set> all;
    for (const Tree& t : kTrees)
        for (int percent : {100, 125, 150, 200, 250, 300})
            all.push_back({t, percent});
    return all;
}

// Black pixels and maximal white runs, read from the 1-bit rows of the file itself
// (bottom-up, index 0 black, index 1 white).
struct MaskCounts {
    int width = 0, height = 0;
    std::size_t black = 0, whiteRuns = 0;
};

MaskCounts CountMaskBits(const Bytes& bmp) {
    MaskCounts c;
    auto le32 = [&](std::size_t at) {
        return std::uint32_t(bmp.at(at)) | std::uint32_t(bmp.at(at + 1)) << 8 |
               std::uint32_t(bmp.at(at + 2)) << 16 | std::uint32_t(bmp.at(at + 3)) << 24;
    };
    c.width = int(le32(18));
    c.height = int(le32(22));
    // These are the BMP header fields: width at byte 18, height at 22, start of the pixel rows at
    // 10. Each 1-bit row is padded to whole 32-bit words, so a width of 182 gives (182 + 31) / 32
    // * 4 = 24 bytes.
    const std::size_t offset = le32(10), stride = (std::size_t(c.width) + 31) / 32 * 4;
    for (int row = 0; row < c.height; ++row) {
        bool previousWhite = false;
        for (int x = 0; x < c.width; ++x) {
            // The leftmost pixel is the top bit of its byte. Rows are walked in file order, which
            // is bottom-up, but neither a per-row run count nor a pixel sum depends on row order.
            const bool white =
                (bmp.at(offset + std::size_t(row) * stride + std::size_t(x) / 8) >> (7 - x % 8)) & 1;
            c.black += !white;
            // A run is counted at its first white pixel. previousWhite restarts with each row, so
            // a run never continues from one row into the next.
            c.whiteRuns += white && !previousWhite;
            previousWhite = white;
        }
    }
    return c;
}

class CommittedPictures : public ::testing::TestWithParam<Set> {
protected:
    void SetUp() override {
        gifBytes_ = ReadResource(GetParam().file("tree", "gif"));
        maskBytes_ = ReadResource(GetParam().file("mask", "bmp"));
        // A failed ASSERT in SetUp keeps the test body from running on an empty file.
        ASSERT_FALSE(gifBytes_.empty());
        ASSERT_FALSE(maskBytes_.empty());
        gif_ = plat::DecodeGif(gifBytes_.data(), gifBytes_.size());
        mask_ = plat::DecodeBmp(maskBytes_.data(), maskBytes_.size());
    }
    Bytes gifBytes_, maskBytes_;
    plat::GifFile gif_;
    plat::Bitmap mask_;
};

TEST_P(CommittedPictures, MaskHasTheAnimationsSize) {
    const Set& s = GetParam();
    EXPECT_EQ(gif_.screenWidth, s.width());
    EXPECT_EQ(gif_.screenHeight, s.height());
    EXPECT_EQ(gif_.frames.size(), std::size_t(s.tree.frames));
    EXPECT_EQ(mask_.width, gif_.screenWidth);
    EXPECT_EQ(mask_.height, gif_.screenHeight);
}

TEST_P(CommittedPictures, EveryPixelInsideTheOutlineIsPaintedAndNoneShownIsBlack) {
    // One composed bitmap is required per frame of the file.
    const std::vector<plat::Bitmap> frames = plat::ComposeAll(gif_);
    ASSERT_EQ(frames.size(), gif_.frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        int unpainted = 0, black = 0;
        for (int y = 0; y < mask_.height; ++y)
            for (int x = 0; x < mask_.width; ++x) {
                // Only pixels the mask puts inside are checked; outside, any value is allowed.
                if (animated::MaskColour(mask_, x, y) == animated::kMaskOutside) continue;
                const std::uint8_t* p = frames[i].at(x, y);
                // Channel 3 is taken as alpha: inside the outline it must be 255, and then the
                // three colour channels must not all be zero. Only the first three of each kind
                // are reported, so one bad frame does not flood the log, while the counts still
                // fail the test.
                if (p[3] != 255) {
                    if (++unpainted <= 3)
                        ADD_FAILURE() << "unpainted inside the outline at " << x << "," << y;
                } else if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
                    if (++black <= 3) ADD_FAILURE() << "pure black at " << x << "," << y;
                }
            }
        EXPECT_EQ(unpainted, 0);
        EXPECT_EQ(black, 0);
    }
}

TEST_P(CommittedPictures, OutlineCoversExactlyTheBlackPixelsOfTheMask) {
    const MaskCounts bits = CountMaskBits(maskBytes_);
    EXPECT_EQ(bits.width, mask_.width);
    EXPECT_EQ(bits.height, mask_.height);

    // The program's run and inside counts must match those taken straight from the file's bits.
    const auto runs = animated::WhiteRuns(mask_);
    EXPECT_EQ(runs.size(), bits.whiteRuns);
    EXPECT_EQ(animated::InsidePixelCount(mask_), bits.black);

    std::size_t area = 0;
    // The rectangles' areas must add up to the black count, and each pixel along a rectangle's top
    // row must be inside the mask.
    for (const auto& r : animated::InsideRects(mask_)) {
        area += std::size_t(r.right - r.left) * std::size_t(r.bottom - r.top);
        for (int x = r.left; x < r.right; ++x)
            ASSERT_NE(animated::MaskColour(mask_, x, r.top), animated::kMaskOutside) << x << "," << r.top;
    }
    EXPECT_EQ(area, bits.black);
    // Prints the figures in gtest's bracketed style for the log; this line checks nothing.
    std::printf("[ figures  ] %s at %d %%: %zu black pixels, %zu white runs\n", GetParam().tree.name,
                GetParam().percent, bits.black, runs.size());
}

// Names each instance from the tree and the scale, such as VudododozAt250.
INSTANTIATE_TEST_SUITE_P(Trees, CommittedPictures, ::testing::ValuesIn(EverySet()), [](const auto& info) {
    return std::string(info.param.tree.name) + "At" + std::to_string(info.param.percent);
});

} // namespace
