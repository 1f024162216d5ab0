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

// The DPI a desktop of X11 gives its pictures: the font DPI of its settings (in 1024ths of a
// dot per inch, 0 or less when none is set) or the window scale times 96, whichever is more.
// A desktop at twice the density either sets the DPI to 192 at scale 2, or (scaling the
// fonts itself) leaves 96 for the fonts at scale 2: both are 200 %, never 400 %.
int DesktopDpi(int xftDpi1024, int windowScale);

// A length of the 96-DPI design at a scale in per cent, rounded to the nearest pixel.
int ScaleLength(int length, int scale);

} // namespace shell
