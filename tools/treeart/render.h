#pragma once
// Supersampled rendering of a scene: 4 x 4 sub-samples per pixel reduced with a box
// filter. A pixel's colour is the mean over the sub-samples a surface covers; its
// coverage is the share of covered sub-samples.
//
// A scene is laid out in the units of its 100 % picture. A raster at another scale has
// its size multiplied by the scale, and each of its sub-samples is taken at the scene
// point it stands for, so every shape, texture and light is drawn at that size, not
// enlarged from a smaller picture.
#include "tools/treeart/scene.h"

#include <cstdint>
#include <vector>

namespace art {

struct Raster {
    int width = 0, height = 0;
    double scale = 1; // pixels per scene unit
    std::vector<Col> colour;
    std::vector<double> coverage;
    Raster() = default;
    Raster(int w, int h, double s = 1)
        : width(w), height(h), scale(s), colour(std::size_t(w) * h), coverage(std::size_t(w) * h, 0.0) {}
    std::size_t Index(int x, int y) const { return std::size_t(y) * std::size_t(width) + std::size_t(x); }
};

constexpr int kSuper = 4;

// The size of a picture of `units` scene units at `percent` scale, rounded half up.
inline int ScaledSize(int units, int percent) { return (units * percent + 50) / 100; }

void RenderPixel(const Scene& scene, int x, int y, const FrameState* fs, Raster& into, int grid = kSuper);
// Redraws the partly covered pixels with a finer grid, for pictures whose alpha is their edge.
void RefineEdges(const Scene& scene, const FrameState* fs, Raster& r, int grid);
Raster RenderAll(const Scene& scene, const FrameState* fs, int percent = 100);
// Separable box blur of a w x h plane, repeated `passes` times: close to a Gaussian. The box
// is 2 * radius + 1 pixels wide; a fractional radius gives its two end pixels the part of their
// width it covers.
std::vector<double> Blur(std::vector<double> v, int w, int h, double radius, int passes);
// Draws the frames of an animation from its still picture (drawn without fs): a frame
// redraws only the pixels that its lights, flakes or pulsing star can reach, and each
// sub-sample's surface colour is kept from the first frame that needed it, so a frame
// computes only what changes. The result is the picture renderAll would draw.
class FrameRenderer {
public:
    FrameRenderer(const Scene& scene, const Raster& still);
    Raster Render(const FrameState& fs);

private:
    struct Sample {
        Col colour;
        Scene::Surface kind = Scene::Surface::None;
    };
    void Draw(int x, int y, const FrameState& fs, Raster& into);
    const Scene& scene_;
    const Raster& still_;
    std::vector<std::int64_t> first_; // per pixel: its first sample in samples_, -1 until needed
    std::vector<Sample> samples_;
};

} // namespace art
