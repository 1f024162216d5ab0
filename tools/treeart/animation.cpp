/*
 * Turns rendered tree frames into finished colours, then into an animated GIF and a 1-bit mask.
 * maskFromCoverage gives the mask. rimDistance measures each inside pixel's distance to the
 * outline once, and finishFrame uses that distance to darken the rim of every frame.
 * buildAnimation takes the same mask and the finished frames and builds one shared palette. It
 * maps every pixel to that palette with a dither keyed to scene units. It then replays on a
 * simulated canvas what a decoder would show, so each later frame holds only what must be redrawn.
 * The mask, the rim and every frame must share one width and height.
 */
#include "tools/treeart/animation.h"

#include "tools/encoders/bmp_writer.h"
#include "tools/encoders/gif_writer.h"
#include "tools/encoders/quantise.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace art {

// Coverage of exactly 0.5 counts as inside; the result has one entry per coverage entry.
std::vector<bool> maskFromCoverage(const Raster& still) {
    std::vector<bool> inside(still.coverage.size());
    for (std::size_t i = 0; i < inside.size(); ++i)
        inside[i] = still.coverage[i] >= 0.5;
    return inside;
}

// Brute force: it searches a square window of reach pixels round each inside pixel for the nearest
// outside pixel. At scale 1, reach is ceil(2.236) = 3 and far is 36. A pixel touching the outside
// by an edge gets 1, by a corner 2, two pixels straight in 4, and a knight's move away 5.
RimDistance rimDistance(const std::vector<bool>& inside, int w, int h, double scale) {
    RimDistance d;
    d.width = w;
    d.height = h;
    d.scale = scale;
    d.squared.assign(std::size_t(w) * h, 0);
    // Nothing beyond sqrt(5) scene units changes the colour.
    const int reach = int(std::ceil(std::sqrt(5.0) * scale));
    // far exceeds every d2 the window can hold, which is at most 2 * reach * reach. It is also at
    // least 20 * scale * scale, so a pixel with no outside pixel in reach keeps far, which
    // finishFrame leaves untouched.
    const int far = 4 * reach * reach;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Outside pixels keep the 0 they were given.
            if (!inside[std::size_t(y) * w + x]) continue;
            int best = far;
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx) {
                    int xx = x + dx, yy = y + dy, d2 = dx * dx + dy * dy;
                    // Offsets no closer than the best found so far are skipped, so best only ever
                    // shrinks toward the nearest outside pixel.
                    if (d2 >= best) continue;
                    // Beyond the picture's border counts as outside, so a tree cut off by the
                    // border gets a rim along it too.
                    bool out = xx < 0 || yy < 0 || xx >= w || yy >= h || !inside[std::size_t(yy) * w + xx];
                    if (out) best = d2;
                }
            d.squared[std::size_t(y) * w + x] = best;
        }
    return d;
}

// The raster is read through frame.index, while the mask and rim are read at y * w + x, so both
// must have been built at this frame's width and height.
std::vector<enc::Rgb> finishFrame(const Raster& frame, const std::vector<bool>& inside,
                                  const RimDistance& rim, enc::Rgb ground, double rimStrength) {
    const int w = frame.width, h = frame.height;
    const double s2 = rim.scale * rim.scale;
    std::vector<enc::Rgb> out(std::size_t(w) * h, ground);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            if (!inside[i]) continue;
            std::size_t k = frame.index(x, y);
            Col c = frame.colour[k];
            double cov = frame.coverage[k];
            // The outermost scene unit is darkened most (less where the edge only grazes the
            // pixel), the next one a little; between the bands the rim fades over. At 100 %
            // the bands are the pixels touching the outside by an edge, then those touching it
            // by a corner or one pixel further in.
            const double d2 = rim.squared[i];
            // edge runs from 0.56 at coverage 0.5 to 0.63 at full coverage, so a fully covered
            // outline pixel keeps more of its colour than a half-covered one.
            const double edge = 0.56 + 0.14 * (cov - 0.5);
            double keep = 1.0, green = 0.0;
            // Bands are measured in units of scale squared. At scale 2 (s2 = 4), d2 up to 4 takes
            // edge. d2 = 5 fades with t = (1.118 - 1) / 0.414 ≈ 0.29. From 8 to 16 the pixel keeps
            // 0.84, from 17 to 19 it fades back toward 1, and from 20 on it is untouched.
            if (d2 <= s2) {
                keep = edge;
                green = 0.18;
            } else if (d2 < 2 * s2) {
                double t = (std::sqrt(d2 / s2) - 1) / (std::sqrt(2.0) - 1);
                keep = edge + (0.84 - edge) * t;
                green = 0.18 * (1 - t);
            } else if (d2 <= 4 * s2) {
                keep = 0.84;
            } else if (d2 < 5 * s2) {
                double t = (std::sqrt(d2 / s2) - 2) / (std::sqrt(5.0) - 2);
                keep = 0.84 + 0.16 * t;
            }
            // rimStrength scales the darkening linearly: 0 gives keep 1 and, through green *
            // rimStrength below, no green shift; 1 leaves the band values as set.
            keep = 1.0 - (1.0 - keep) * rimStrength;
            // The rim keeps the hue of what it closes, shifted a little toward deep green.
            Col r = mix(c * keep, Col{10, 36, 26}, green * rimStrength);
            // Each channel is held at 2 or more before conversion, so even the darkest rim stays
            // off pure black.
            out[i] =
                enc::Rgb{toByte(std::max(r.r, 2.0)), toByte(std::max(r.g, 2.0)), toByte(std::max(r.b, 2.0))};
        }
    return out;
}

namespace {

// Half-open rectangle: x1 and y1 are one past the last column and row. Starting as {width, height,
// 0, 0} makes it empty until the first add.
struct Rect {
    int x0, y0, x1, y1;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    void add(int x, int y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x + 1);
        y1 = std::max(y1, y + 1);
    }
};

} // namespace

// inside is taken by value because it is moved into the result at the end, after the BMP mask has
// been built from it.
Animation buildAnimation(const AnimationLayout& L, int width, int height, std::vector<bool> inside,
                         const std::vector<std::vector<enc::Rgb>>& frames, double scale) {
    if (int(frames.size()) != L.frames || int(L.disposal.size()) != L.frames)
        throw std::invalid_argument("animation: frame count does not match the layout");
    const std::size_t n = std::size_t(width) * height;

    // One palette from the inside pixels of every frame; the fixed entries are the ground
    // (or background) colour and, with transparency, black at 255.
    std::vector<enc::Rgb> samples;
    for (const auto& f : frames)
        for (std::size_t i = 0; i < n; ++i)
            if (inside[i]) samples.push_back(f[i]);
    std::vector<bool> fixed(256, false);
    fixed[std::size_t(L.backgroundIndex)] = true;
    if (L.transparency) fixed[255] = true;
    // free is 254 with transparency and 255 without, or 255 when the background index is itself
    // 255.
    int free = 256 - int(std::count(fixed.begin(), fixed.end(), true));
    std::vector<enc::Rgb> built = enc::buildPalette(enc::histogram(samples), free);
    std::vector<enc::Rgb> table(256, L.backgroundColour);
    std::vector<bool> usable(256, false);
    std::size_t next = 0;
    // Palette colours fill the free slots in index order. Slots left over when the palette is
    // short keep the background colour and are not marked usable. Black becomes (1, 1, 1) so that
    // no mapped pixel refers to a black entry, which CheckAnimation counts against the file.
    for (int i = 0; i < 256; ++i) {
        if (fixed[std::size_t(i)]) continue;
        if (next < built.size()) {
            enc::Rgb c = built[next++];
            if (c == enc::Rgb{0, 0, 0}) c = enc::Rgb{1, 1, 1};
            table[std::size_t(i)] = c;
            usable[std::size_t(i)] = true;
        }
    }
    // The fixed entries are written last, so they override whatever the loop put there.
    if (L.transparency) table[255] = enc::Rgb{0, 0, 0};
    table[std::size_t(L.backgroundIndex)] = L.backgroundColour;

    enc::PaletteMapper mapper(table, usable);
    const int kTransparent = -1;
    std::vector<std::vector<int>> target(frames.size(), std::vector<int>(n));
    for (std::size_t f = 0; f < frames.size(); ++f)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::size_t i = std::size_t(y) * width + x;
                // The dither is keyed to the pixel centre in scene units. At scale 2, x = 0 and 1
                // both give 0 and x = 2 and 3 give 1, so each dither cell spans two pixels.
                if (inside[i])
                    target[f][i] = mapper.map(frames[f][i], int(std::floor((x + 0.5) / scale)),
                                              int(std::floor((y + 0.5) / scale)));
                else
                    target[f][i] = L.groundOpaque ? L.backgroundIndex : kTransparent;
            }

    enc::GifImage gif;
    gif.width = width;
    gif.height = height;
    if (L.globalTable) gif.globalTable = table;
    gif.backgroundIndex = L.backgroundIndex;
    gif.comment = L.comment;

    // What a decoder holds on screen before each frame is drawn.
    std::vector<int> canvas(n, kTransparent);
    // previous starts as the whole picture, matching the first frame, which always covers it.
    Rect previous{0, 0, width, height};
    for (int f = 0; f < L.frames; ++f) {
        // Disposal 2 on the frame before clears that frame's rectangle back to transparent before
        // this frame is compared. Any other disposal value leaves the canvas as drawn.
        if (f > 0 && L.disposal[std::size_t(f - 1)] == 2)
            for (int y = previous.y0; y < previous.y1; ++y)
                for (int x = previous.x0; x < previous.x1; ++x)
                    canvas[std::size_t(y) * width + x] = kTransparent;
        const std::vector<int>& want = target[std::size_t(f)];
        // Mirrors the rule CheckAnimation enforces: the first frame, and the last one when
        // lastFrameWhole is set, cover the screen; every other frame covers only the rectangle
        // that differs.
        bool whole = f == 0 || (L.lastFrameWhole && f == L.frames - 1);
        Rect r{width, height, 0, 0};
        if (whole)
            r = Rect{0, 0, width, height};
        else
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (canvas[std::size_t(y) * width + x] != want[std::size_t(y) * width + x]) r.add(x, y);
        // An unchanged frame becomes the first inside pixel in row order, which the loop below
        // redraws or leaves transparent. With no inside pixel at all, the rectangle stays empty.
        if (r.empty()) {
            // Nothing changes: a one-pixel frame that repeats what is there.
            for (std::size_t i = 0; i < n && r.empty(); ++i)
                if (inside[i])
                    r = Rect{int(i % width), int(i / width), int(i % width) + 1, int(i / width) + 1};
        }
        enc::GifFrame gf;
        gf.left = r.x0;
        gf.top = r.y0;
        gf.width = r.x1 - r.x0;
        gf.height = r.y1 - r.y0;
        gf.delay = L.delay;
        gf.disposal = L.disposal[std::size_t(f)];
        gf.transparentIndex = L.transparency ? 255 : -1;
        if (!L.globalTable) gf.localTable = table;
        gf.indices.reserve(std::size_t(gf.width) * gf.height);
        // The first and last frames are written out in full; the others leave unchanged
        // pixels transparent where they can, which compresses far better.
        bool reuse = L.transparency && !whole;
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x) {
                std::size_t i = std::size_t(y) * width + x;
                int w = want[i];
                // A pixel meant to show nothing can only be written as the transparent index. If
                // the simulated canvas still shows a colour there, no index can clear it, so the
                // disposals do not fit the frames and building stops.
                if (w == kTransparent) {
                    if (canvas[i] != kTransparent)
                        throw std::logic_error("animation: cannot clear a painted pixel");
                    gf.indices.push_back(255);
                } else if (reuse && canvas[i] == w) {
                    gf.indices.push_back(255);
                } else {
                    gf.indices.push_back(std::uint8_t(w));
                    canvas[i] = w;
                }
            }
        gif.frames.push_back(std::move(gf));
        // The next frame's disposal 2, if set, clears exactly this rectangle.
        previous = r;
    }

    Animation a;
    a.width = width;
    a.height = height;
    a.gif = enc::encodeGif(gif);
    // The BMP mask is white outside the tree and black inside it.
    std::vector<bool> white(n);
    for (std::size_t i = 0; i < n; ++i)
        white[i] = !inside[i];
    a.bmp = enc::encodeMonoBmp(width, height, white);
    a.inside = std::move(inside);
    return a;
}

} // namespace art
