#include "platform/image/gif_composer.h"

#include <algorithm>
#include <cstring>
#include <string>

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

// Sets `bytes` bytes of a row (a whole number of pixels) to the blank pixel, a 32-bit word
// in memory order: the first pixel, then the filled part copied onto the rest, doubling each
// time, so that a wide rectangle takes a few block copies rather than a store per pixel.
void FillBlank(std::uint8_t* row, std::size_t bytes, std::uint32_t blank) {
    if (bytes == 0) return;
    if (blank == 0) {
        std::memset(row, 0, bytes);
        return;
    }
    std::memcpy(row, &blank, 4);
    for (std::size_t done = 4; done < bytes; done *= 2)
        std::memcpy(row + done, row, std::min(done, bytes - done));
}

} // namespace

GifComposer::GifComposer(const GifFile& gif) : gif_(gif), canvas_(gif.screenWidth, gif.screenHeight) {
    target_.pixels = canvas_.pixels.data();
    target_.stride = canvas_.Stride();
}

GifComposer::GifComposer(const GifFile& gif, const GifSurface& target) : gif_(gif) { Retarget(target); }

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

void GifComposer::Compose(std::size_t index) {
    if (index >= gif_.frames.size()) throw Error("GIF: frame " + std::to_string(index) + " does not exist");
    if (index == 0 || index != composed_) {
        Reset();
        for (std::size_t i = 0; i < index; ++i)
            Compose(i);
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
    Draw(f);
    composed_ = index + 1;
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

void GifComposer::Draw(const GifFrame& f) {
    const Clip c = ClipToScreen(f, gif_.screenWidth, gif_.screenHeight);
    if (c.Empty()) return;

    // B, G, R and the fourth byte per index, as one 32-bit word in memory order, and which
    // indices paint: the transparent index and indices past the table leave the pixel as it
    // is. Prepared once for as long as the frames share a table and transparent index.
    const GifPalette& pal = f.Palette(gif_.globalPalette);
    const std::size_t n = std::min<std::size_t>(pal.size(), 256);
    if (preparedPalette_ != &pal || preparedTransparent_ != f.transparentIndex) {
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
    const bool opaque = n == 256 && f.transparentIndex < 0;
    const int transparent = f.transparentIndex >= 0 && f.transparentIndex < 256 ? f.transparentIndex : -1;
    const std::uint64_t clearEight = 0x0101010101010101ull * std::uint8_t(transparent < 0 ? 0 : transparent);

    // Rows in the order they are stored; only the pixels the data delivered are painted.
    const std::size_t w = std::size_t(f.width);
    const std::size_t delivered = std::min(f.indices.size(), w * std::size_t(f.height));
    for (int s = 0; s < f.height && std::size_t(s) * w < delivered; ++s) {
        const int y = f.interlaced ? GifInterlacedRow(s, f.height) : s;
        const int cy = f.top + y;
        if (cy < c.y0 || cy >= c.y1) continue;
        const std::size_t before = std::size_t(s) * w;
        const int rowEnd = int(std::min(w, delivered - before));
        const int from = c.x0 - f.left;
        const int to = std::min(c.x1 - f.left, rowEnd);
        if (from >= to) continue;
        const std::uint8_t* src = f.indices.data() + before;
        std::uint8_t* dst = At(c.x0, cy);
        if (opaque) {
            for (int x = from; x < to; ++x, dst += 4)
                std::memcpy(dst, &colour_[src[x]], 4);
        } else {
            // Painted pixels come in runs between runs of the transparent index, which are
            // passed over eight indices at a time where they are long: a frame that changes
            // a few small parts of the picture costs about what those parts hold.
            for (int x = from; x < to;) {
                if (transparent >= 0) {
                    for (std::uint64_t eight; x + 8 <= to; x += 8) {
                        std::memcpy(&eight, src + x, 8);
                        if (eight != clearEight) break;
                    }
                }
                while (x < to && !paints_[src[x]])
                    ++x;
                for (; x < to && paints_[src[x]]; ++x)
                    std::memcpy(dst + std::size_t(x - from) * 4, &colour_[src[x]], 4);
            }
        }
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
