#include "platform/image/gif_composer.h"

#include <algorithm>
#include <cstring>
#include <string>

#if defined(_MSC_VER)
#include <intrin.h>
#endif

#include "platform/error.h"

namespace plat {

namespace {

struct Clip {
    int x0, y0, x1, y1; // the frame rectangle within the screen, right and bottom exclusive
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

Clip ClipToScreen(const GifFrame& f, int screenW, int screenH) {
    return {std::max(f.left, 0), std::max(f.top, 0), std::min(f.left + f.width, screenW),
            std::min(f.top + f.height, screenH)};
}

GifRect RectOf(const Clip& c) { return c.Empty() ? GifRect{} : GifRect{c.x0, c.y0, c.x1, c.y1}; }

GifRect Union(const GifRect& a, const GifRect& b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// Sets `bytes` bytes of a row (a whole number of pixels) to the blank pixel, a 32-bit word
// in memory order. A cleared rectangle is most of a frame's cost unless the fill is one
// string store per row: a store per pixel, or block copies doubling the filled part, cost
// several times as much.
void FillBlank(std::uint8_t* row, std::size_t bytes, std::uint32_t blank) {
    std::size_t count = bytes / 4;
    if (count == 0) return;
#if defined(_MSC_VER) && (defined(_M_IX86) || defined(_M_X64))
    __stosd(reinterpret_cast<unsigned long*>(row), blank, count);
#elif (defined(__GNUC__) || defined(__clang__)) && (defined(__i386__) || defined(__x86_64__))
    void* at = row;
    __asm__ volatile("cld\n\trep stosl" : "+D"(at), "+c"(count) : "a"(blank) : "memory", "cc");
#else
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(row + i * 4, &blank, 4);
#endif
}

} // namespace

GifComposer::GifComposer(const GifFile& gif)
    : gif_(gif), canvas_(gif.screenWidth, gif.screenHeight), runs_(gif.frames.size()) {
    target_.pixels = canvas_.pixels.data();
    target_.stride = canvas_.Stride();
}

GifComposer::GifComposer(const GifFile& gif, const GifSurface& target) : gif_(gif), runs_(gif.frames.size()) {
    Retarget(target);
}

void GifComposer::Retarget(const GifSurface& target) {
    target_ = target;
    preparedPalette_ = nullptr; // the fourth byte may differ
    composed_ = 0;
}

void GifComposer::Reset() {
    std::uint32_t blank;
    std::memcpy(&blank, target_.blank, 4);
    if (gif_.screenWidth > 0) {
        for (int y = 0; y < gif_.screenHeight; ++y)
            FillBlank(At(0, y), std::size_t(gif_.screenWidth) * 4, blank);
    }
    composed_ = 0;
}

GifRect GifComposer::Compose(std::size_t index) {
    if (index >= gif_.frames.size()) throw Error("GIF: frame " + std::to_string(index) + " does not exist");
    GifRect changed{0, 0, gif_.screenWidth, gif_.screenHeight};
    if (index == 0 || index != composed_) {
        Reset();
        for (std::size_t i = 0; i < index; ++i)
            Compose(i);
    } else {
        changed = RectOf(ClipToScreen(gif_.frames[index], gif_.screenWidth, gif_.screenHeight));
        const GifFrame& previous = gif_.frames[index - 1];
        if (previous.disposal == 2 || previous.disposal == 3)
            changed = Union(changed, RectOf(ClipToScreen(previous, gif_.screenWidth, gif_.screenHeight)));
    }
    if (composed_ > 0) Dispose(gif_.frames[composed_ - 1]);

    const GifFrame& f = gif_.frames[index];
    if (f.disposal == 3) {
        const Clip c = ClipToScreen(f, gif_.screenWidth, gif_.screenHeight);
        if (!c.Empty()) {
            const std::size_t rowBytes = std::size_t(c.x1 - c.x0) * 4;
            saved_.resize(rowBytes * std::size_t(c.y1 - c.y0));
            for (int y = c.y0; y < c.y1; ++y)
                std::memcpy(saved_.data() + std::size_t(y - c.y0) * rowBytes, At(c.x0, y), rowBytes);
        }
    }
    Draw(index);
    composed_ = index + 1;
    return changed;
}

void GifComposer::Dispose(const GifFrame& f) {
    if (f.disposal != 2 && f.disposal != 3) return; // 0, 1 and the undefined methods leave the frame in place
    const Clip c = ClipToScreen(f, gif_.screenWidth, gif_.screenHeight);
    if (c.Empty()) return;
    const std::size_t rowBytes = std::size_t(c.x1 - c.x0) * 4;
    std::uint32_t blank;
    std::memcpy(&blank, target_.blank, 4);
    for (int y = c.y0; y < c.y1; ++y) {
        if (f.disposal == 3)
            std::memcpy(At(c.x0, y), saved_.data() + std::size_t(y - c.y0) * rowBytes, rowBytes);
        else
            FillBlank(At(c.x0, y), rowBytes, blank);
    }
}

// B, G, R and the fourth byte per index, as one 32-bit word in memory order, and which
// indices paint: the transparent index and indices past the table leave the pixel as it is.
// Prepared once for as long as the frames share a table and transparent index.
void GifComposer::PreparePalette(const GifFrame& f) {
    const GifPalette& pal = f.Palette(gif_.globalPalette);
    if (preparedPalette_ == &pal && preparedTransparent_ == f.transparentIndex) return;
    const std::size_t n = std::min<std::size_t>(pal.size(), 256);
    std::fill(colour_, colour_ + 256, 0u);
    std::fill(paints_, paints_ + 256, false);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t bgrx[4] = {pal[i][2], pal[i][1], pal[i][0], target_.fourth};
        std::memcpy(&colour_[i], bgrx, 4);
        paints_[i] = true;
    }
    if (f.transparentIndex >= 0 && f.transparentIndex < 256) paints_[f.transparentIndex] = false;
    preparedPalette_ = &pal;
    preparedTransparent_ = f.transparentIndex;
}

// The runs of painting indices in the rows the data delivered, clipped to the screen. Runs
// of the transparent index are passed over eight indices at a time where they are long.
// Needs the frame's palette prepared.
std::vector<GifComposer::PaintRun> GifComposer::FindRuns(const GifFrame& f) const {
    std::vector<PaintRun> runs;
    const Clip c = ClipToScreen(f, gif_.screenWidth, gif_.screenHeight);
    if (c.Empty()) return runs;
    const int transparent = f.transparentIndex >= 0 && f.transparentIndex < 256 ? f.transparentIndex : -1;
    const std::uint64_t clearEight = 0x0101010101010101ull * std::uint8_t(transparent < 0 ? 0 : transparent);
    const std::size_t w = std::size_t(f.width);
    const std::size_t delivered = std::min(f.indices.size(), w * std::size_t(f.height));
    for (int s = 0; s < f.height && std::size_t(s) * w < delivered; ++s) {
        const int y = f.interlaced ? GifInterlacedRow(s, f.height) : s;
        const int cy = f.top + y;
        if (cy < c.y0 || cy >= c.y1) continue;
        const std::size_t before = std::size_t(s) * w;
        const int from = c.x0 - f.left;
        const int to = std::min(c.x1 - f.left, int(std::min(w, delivered - before)));
        const std::uint8_t* src = f.indices.data() + before;
        for (int x = from; x < to;) {
            if (transparent >= 0) {
                for (std::uint64_t eight; x + 8 <= to; x += 8) {
                    std::memcpy(&eight, src + x, 8);
                    if (eight != clearEight) break;
                }
            }
            while (x < to && !paints_[src[x]])
                ++x;
            const int start = x;
            while (x < to && paints_[src[x]])
                ++x;
            // Screen sizes are 16-bit in the file, so every field fits.
            if (x > start)
                runs.push_back(
                    PaintRun{std::uint16_t(f.left + start), std::uint16_t(s), std::uint16_t(x - start)});
        }
    }
    return runs;
}

void GifComposer::Draw(std::size_t index) {
    const GifFrame& f = gif_.frames[index];
    PreparePalette(f);
    if (!runs_[index]) runs_[index] = FindRuns(f);
    const std::size_t w = std::size_t(f.width);
    for (const PaintRun& r : *runs_[index]) {
        const int y = f.top + (f.interlaced ? GifInterlacedRow(r.row, f.height) : r.row);
        const std::uint8_t* src = f.indices.data() + std::size_t(r.row) * w + std::size_t(r.x - f.left);
        std::uint8_t* dst = At(r.x, y);
        for (std::uint16_t i = 0; i < r.length; ++i, dst += 4)
            std::memcpy(dst, &colour_[src[i]], 4);
    }
}

std::vector<Bitmap> ComposeAll(const GifFile& gif, const GifLimits& limits) {
    const std::uint64_t bytes = std::uint64_t(gif.frames.size()) * std::uint64_t(gif.screenWidth) *
                                std::uint64_t(gif.screenHeight) * 4u;
    if (bytes > limits.maxComposedBytes)
        throw Error("GIF: composing " + std::to_string(gif.frames.size()) + " frames of " +
                    std::to_string(gif.screenWidth) + " x " + std::to_string(gif.screenHeight) +
                    " pixels needs too much memory");
    std::vector<Bitmap> out;
    out.reserve(gif.frames.size());
    GifComposer composer(gif);
    for (std::size_t i = 0; i < gif.frames.size(); ++i) {
        composer.Compose(i);
        out.push_back(composer.Canvas());
    }
    return out;
}

} // namespace plat
