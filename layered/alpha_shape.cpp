/*
 * Scans each row from the left, skipping pixels whose byte 3 (alpha) is below the threshold and
 * recording each following stretch at or above it as one rectangle.
 */
#include "layered/alpha_shape.h"

namespace layered {

std::vector<AlphaRun> AlphaRuns(const plat::Bitmap& bgra, std::uint8_t threshold) {
    std::vector<AlphaRun> runs;
    for (int y = 0; y < bgra.height; ++y) {
        const std::uint8_t* row = bgra.Row(y);
        int x = 0;
        while (x < bgra.width) {
            while (x < bgra.width && row[x * 4 + 3] < threshold)
                ++x;
            const int start = x;
            while (x < bgra.width && row[x * 4 + 3] >= threshold)
                ++x;
            // An empty stretch is dropped, so trailing transparent pixels add nothing; alphas
            // 0,200,200,0 at threshold 128 give {1, y, 3, y+1}.
            if (x > start) runs.push_back({start, y, x, y + 1});
        }
    }
    return runs;
}

} // namespace layered
