/*
 * Checks layered::AlphaRuns on small pictures drawn as strings. Each run is one horizontal span of
 * pixels whose alpha reaches the threshold, given as left, top, right and bottom with the right
 * and bottom edges exclusive, so ".-+#." at threshold 1 yields {1, 0, 4, 1}.
 */
#include "layered/alpha_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using layered::AlphaRun;

// One row of a picture from a string: '.' alpha 0, '-' alpha 127, '+' alpha 128, '#' 255.
plat::Bitmap Picture(const std::vector<std::string>& rows) {
    // The width comes from the first row, so an empty list gives a 0 by 0 bitmap; only byte 3 of
    // each pixel is written.
    plat::Bitmap b(int(rows.empty() ? 0 : rows[0].size()), int(rows.size()));
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const char c = rows[size_t(y)][size_t(x)];
            b.At(x, y)[3] = c == '#' ? 255 : c == '+' ? 128 : c == '-' ? 127 : 0;
        }
    return b;
}

TEST(AlphaRuns, RunsOfEachRowAtTheThreshold) {
    struct Case {
        std::vector<std::string> rows;
        std::uint8_t threshold;
        std::vector<AlphaRun> runs;
    } cases[] = {
        {{"...."}, 1, {}},
        {{"####"}, 1, {{0, 0, 4, 1}}},
        {{".-+#."}, 1, {{1, 0, 4, 1}}},
        // Without a compositor 127 falls outside and 128 inside.
        {{".-+#."}, 128, {{2, 0, 4, 1}}},
        {{"#..#", ".##.", "...."}, 1, {{0, 0, 1, 1}, {3, 0, 4, 1}, {1, 1, 3, 2}}},
        {{"-#-#"}, 128, {{1, 0, 2, 1}, {3, 0, 4, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layered::AlphaRuns(Picture(c.rows), c.threshold), c.runs) << c.rows[0];
}

TEST(AlphaRuns, AnEmptyPictureHasNoShape) { EXPECT_TRUE(layered::AlphaRuns(plat::Bitmap(), 1).empty()); }

} // namespace
