/*
 * Renders a Scene into a Raster by supersampling. RenderPixel shades a grid × grid pattern of
 * points inside a pixel and stores the covered fraction and the mean colour of the covered
 * samples. RenderAll does this for every pixel, and RefineEdges repeats it with a finer grid
 * around coverage changes. Blur is a separable box filter used for glows and soft edges.
 * FrameRenderer starts each animation frame from the still raster and re-shades only the pixels
 * touched by the frame's dynamic discs. It caches each pixel's surface samples the first time, so
 * later frames only add light.
 */
#include "tools/treeart/render.h"

#include <algorithm>
#include <cmath>

namespace art {

void RenderPixel(const Scene& scene, int x, int y, const FrameState* fs, Raster& into, int grid) {
    Col sum;
    int hits = 0;
    for (int j = 0; j < grid; ++j)
        for (int i = 0; i < grid; ++i) {
            // Sample centres sit at (i + 0.5) / grid inside the pixel and are divided by scale
            // into scene units. For example, at scale 2 with grid 2, pixel 10 samples x = 5.125
            // and 5.375.
            double sx = (x + (i + 0.5) / grid) / into.scale, sy = (y + (j + 0.5) / grid) / into.scale;
            Col c;
            if (scene.Shade(sx, sy, fs, c)) {
                sum = sum + c;
                ++hits;
            }
        }
    std::size_t k = into.Index(x, y);
    into.coverage[k] = double(hits) / (grid * grid);
    // Colour is the mean of the covered samples only, so coverage alone carries how much of the
    // pixel is filled.
    into.colour[k] = hits ? sum * (1.0 / hits) : Col{};
}

Raster RenderAll(const Scene& scene, const FrameState* fs, int percent) {
    Raster r(ScaledSize(scene.width, percent), ScaledSize(scene.height, percent), percent / 100.0);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            RenderPixel(scene, x, y, fs, r);
    return r;
}

void RefineEdges(const Scene& scene, const FrameState* fs, Raster& r, int grid) {
    // Edge tests read a copy of the first pass, so pixels already refined in this loop do not
    // change the decision for their neighbours.
    const Raster coarse = r;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            // A pixel next to a partly covered one may hide a sliver the coarse grid missed.
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; ++dy)
                for (int dx = -1; dx <= 1 && !edge; ++dx) {
                    int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= r.width || yy >= r.height) continue;
                    double c = coarse.coverage[coarse.Index(xx, yy)];
                    // A pixel counts as an edge if any neighbour, itself included, is partly
                    // covered, or if a neighbour's coverage differs from its own. For example, a
                    // fully covered pixel beside an empty one is refined.
                    edge = (c > 0 && c < 1) || (c != coarse.coverage[coarse.Index(x, y)]);
                }
            if (edge) RenderPixel(scene, x, y, fs, r, grid);
        }
}

std::vector<double> Blur(std::vector<double> v, int w, int h, double radius, int passes) {
    const int whole = int(std::floor(radius));
    // A fractional radius adds the two outer taps at weight part. For radius 2.5 the taps at -2..2
    // weigh 1 and the taps at ±3 weigh 0.5, a total of 6, which equals width. Taps that fall off
    // the image are dropped, but the divisor stays width, so values fade toward the border.
    const double part = radius - whole, width = 2 * radius + 1;
    std::vector<double> tmp(v.size());
    // Each pass blurs the rows into tmp and then the columns back into v, so repeated passes
    // approach a smoother kernel.
    for (int p = 0; p < passes; ++p) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double s = 0;
                for (int k = -whole; k <= whole; ++k) {
                    int xx = x + k;
                    if (xx >= 0 && xx < w) s += v[std::size_t(y) * w + xx];
                }
                if (part > 0) {
                    if (x - whole - 1 >= 0) s += part * v[std::size_t(y) * w + x - whole - 1];
                    if (x + whole + 1 < w) s += part * v[std::size_t(y) * w + x + whole + 1];
                }
                tmp[std::size_t(y) * w + x] = s / width;
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double s = 0;
                for (int k = -whole; k <= whole; ++k) {
                    int yy = y + k;
                    if (yy >= 0 && yy < h) s += tmp[std::size_t(yy) * w + x];
                }
                if (part > 0) {
                    if (y - whole - 1 >= 0) s += part * tmp[std::size_t(y - whole - 1) * w + x];
                    if (y + whole + 1 < h) s += part * tmp[std::size_t(y + whole + 1) * w + x];
                }
                v[std::size_t(y) * w + x] = s / width;
            }
    }
    return v;
}

FrameRenderer::FrameRenderer(const Scene& scene, const Raster& still)
    : scene_(scene), still_(still), first_(still.coverage.size(), -1) {}

Raster FrameRenderer::Render(const FrameState& fs) {
    Raster r = still_;
    std::vector<Disc> discs;
    scene_.DynamicDiscs(fs, discs);
    std::vector<bool> done(std::size_t(r.width) * r.height, false);
    const double s = r.scale;
    for (const Disc& d : discs) {
        // A hair more than the disc, so that rounding never leaves out a pixel it reaches.
        const double reach = d.r + 0.05;
        // For example, a disc at x = 10 with r = 2 at scale 1.5 reaches 2.05, which gives pixel
        // columns 11 to 18.
        const int x0 = std::max(int(std::floor((d.x - reach) * s)), 0);
        const int y0 = std::max(int(std::floor((d.y - reach) * s)), 0);
        const int x1 = std::min(int(std::floor((d.x + reach) * s)) + 1, r.width);
        const int y1 = std::min(int(std::floor((d.y + reach) * s)) + 1, r.height);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                std::size_t k = r.Index(x, y);
                // Pixels that the still leaves uncovered are never redrawn, and done stops a pixel
                // under several discs from being drawn twice in one frame.
                if (done[k] || still_.coverage[k] == 0) continue;
                // The point of the pixel's square nearest to the disc's centre, in scene units.
                double nx = std::clamp(d.x, x / s, (x + 1) / s), ny = std::clamp(d.y, y / s, (y + 1) / s);
                // This tests the distance from the disc centre to the nearest point of the pixel
                // square, so corner pixels of the bounding box that the disc misses are skipped.
                if ((nx - d.x) * (nx - d.x) + (ny - d.y) * (ny - d.y) > reach * reach) continue;
                done[k] = true;
                Draw(x, y, fs, r);
            }
    }
    return r;
}

void FrameRenderer::Draw(int x, int y, const FrameState& fs, Raster& into) {
    const int grid = kSuper;
    const std::size_t k = into.Index(x, y);
    // first_ is -1 until a pixel is first drawn. After that it indexes the pixel's kSuper × kSuper
    // samples in samples_, which hold the surface kind and base colour and are shaded with the
    // first frame that reaches the pixel.
    if (first_[k] < 0) {
        first_[k] = std::int64_t(samples_.size());
        for (int j = 0; j < grid; ++j)
            for (int i = 0; i < grid; ++i) {
                double sx = (x + (i + 0.5) / grid) / into.scale, sy = (y + (j + 0.5) / grid) / into.scale;
                Sample sample;
                sample.kind = scene_.ShadeSurface(sx, sy, &fs, sample.colour);
                samples_.push_back(sample);
            }
    }
    // The same sums, in the same order, as renderPixel.
    Col sum;
    int hits = 0;
    const Sample* sample = &samples_[std::size_t(first_[k])];
    for (int j = 0; j < grid; ++j)
        for (int i = 0; i < grid; ++i, ++sample) {
            if (sample->kind == Scene::Surface::None) continue;
            double sx = (x + (i + 0.5) / grid) / into.scale, sy = (y + (j + 0.5) / grid) / into.scale;
            Col c;
            // Star samples are shaded again on each frame at the sample point, while the other
            // surfaces keep their cached colour and only get this frame's light added.
            if (sample->kind == Scene::Surface::Star)
                scene_.ShadeSurface(sx, sy, &fs, c);
            else
                c = scene_.AddLight(sx, sy, fs, sample->colour);
            sum = sum + c;
            ++hits;
        }
    into.coverage[k] = double(hits) / (grid * grid);
    into.colour[k] = hits ? sum * (1.0 / hits) : Col{};
}

} // namespace art
