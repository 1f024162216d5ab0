#pragma once
// Which set of pictures a tree shows at a display's DPI. The pictures are drawn at a few
// scales, in per cent of their size at 96 DPI; a DPI without a set of its own takes the
// nearest set, so that the tree keeps close to its 96-DPI size times the display's scale.
#include <span>

namespace shell {

inline constexpr int kBaseDpi = 96;

// The scale among `scales` (per cent, in any order) nearest to dpi / 96; the larger one
// when two are equally near. 100 when `scales` is empty or the DPI is not positive.
int NearestScale(int dpi, std::span<const int> scales);

// A length of the 96-DPI design at a scale in per cent, rounded to the nearest pixel.
int ScaleLength(int length, int scale);

} // namespace shell
