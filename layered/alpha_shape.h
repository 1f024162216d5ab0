#pragma once
// The shape of a picture with per-pixel alpha: in each row, the runs of pixels whose alpha
// reaches a threshold, as one-row rectangles listed row by row from the top, each row from
// the left. With a compositor every pixel with any alpha belongs to the tree (threshold 1);
// without one the window can only be cut hard, and the pixels at least half opaque are the
// tree (threshold 128).
#include <cstdint>
#include <vector>

#include "platform/image/bitmap.h"

namespace layered {

struct AlphaRun {
    int left, top, right, bottom; // right and bottom lie just outside
    bool operator==(const AlphaRun&) const = default;
};

std::vector<AlphaRun> AlphaRuns(const plat::Bitmap& bgra, std::uint8_t threshold);

} // namespace layered
