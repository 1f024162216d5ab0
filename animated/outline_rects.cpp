/*
 * Turns a mask's white runs into their complement: for each row, the one-row rectangles that lie
 * before, between and after the runs.
 */
#include "animated/outline_rects.h"

namespace animated {

std::vector<MaskRect> InsideRects(int width, int height, const std::vector<MaskRect>& whiteRuns) {
    std::vector<MaskRect> rects;
    if (width <= 0 || height <= 0) return rects;
    std::size_t next = 0;
    for (int y = 0; y < height; ++y) {
        int x = 0;
        // Runs must come sorted by row, then by left, for each to be taken in its own row.
        for (; next < whiteRuns.size() && whiteRuns[next].top == y; ++next) {
            const MaskRect& run = whiteRuns[next];
            // E.g. width 10, runs [2,4) and [6,7) give [0,2), [4,6) and [7,10).
            if (run.left > x) rects.push_back({x, y, run.left, y + 1});
            x = run.right;
        }
        if (x < width) rects.push_back({x, y, width, y + 1});
    }
    return rects;
}

std::vector<MaskRect> InsideRects(const plat::Bitmap& mask) {
    return InsideRects(mask.width, mask.height, WhiteRuns(mask));
}

} // namespace animated
