#pragma once
// Turns the rendered frames of a masked tree into its GIF and its mask: the silhouette
// becomes a hard 1-bit outline finished with a dark rim, the frames share one palette,
// and every frame after the first is cut down to the rectangle that changes.
#include "tools/encoders/byte_writer.h"
#include "tools/encoders/rgb.h"
#include "tools/treeart/render.h"

#include <string>
#include <vector>

namespace art {

struct AnimationLayout {
    int frames = 1;
    int delay = 10;
    std::vector<int> disposal; // one per frame
    bool transparency = false; // index 255, black, in every frame
    bool globalTable = true;   // otherwise every frame carries the table as its own
    int backgroundIndex = 0;
    enc::Rgb backgroundColour; // fixed entry at backgroundIndex
    bool groundOpaque = true;  // outside the mask: backgroundColour; otherwise transparent
    bool lastFrameWhole = false;
    std::string comment;
};

struct Animation {
    int width = 0, height = 0;
    std::vector<bool> inside; // the mask: true inside the tree
    enc::Bytes gif;
    enc::Bytes bmp;
};

// Inside the mask: coverage of at least one half.
std::vector<bool> maskFromCoverage(const Raster& still);

// How far each pixel lies inside the outline: the squared distance, in pixels, to the
// nearest pixel outside (beyond the picture's border counts as outside), up to the
// width of the rim at the raster's scale.
struct RimDistance {
    int width = 0, height = 0;
    double scale = 1;
    std::vector<int> squared; // 0 outside
};
RimDistance rimDistance(const std::vector<bool>& inside, int width, int height, double scale);

// The finished colours of a frame: the ground outside the mask, and inside it the
// rendered colours with the outline darkened toward a rim of their own hue. The rim is
// as wide in scene units at every scale: one pixel and a lighter second one at 100 %.
std::vector<enc::Rgb> finishFrame(const Raster& frame, const std::vector<bool>& inside,
                                  const RimDistance& rim, enc::Rgb ground, double rimStrength = 1.0);

// `scale` keys the ordered dither to scene units, so its pattern keeps its size in the
// picture at every scale.
Animation buildAnimation(const AnimationLayout& layout, int width, int height, std::vector<bool> inside,
                         const std::vector<std::vector<enc::Rgb>>& frames, double scale = 1);

} // namespace art
