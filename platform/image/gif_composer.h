#pragma once
// Composes decoded GIF frames onto the logical screen as GIF89a prescribes:
// frame rectangles clipped to the screen, transparency and the disposal methods.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/image/bitmap.h"
#include "platform/image/gif_decoder.h"

namespace plat {

// Where a composer draws: 32-bit pixels in the order B, G, R and a fourth byte, rows
// top-down `stride` bytes apart, the size of the logical screen. Painted pixels carry
// `fourth` in their fourth byte; wherever nothing is painted (never painted, transparent,
// cleared by a disposal) the pixel is `blank`, four bytes in memory order.
// A part of the logical screen; right and bottom lie just outside.
struct GifRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
};

struct GifSurface {
    std::uint8_t* pixels = nullptr;
    std::size_t stride = 0;
    std::uint8_t blank[4] = {0, 0, 0, 0};
    std::uint8_t fourth = 255;
};

class GifComposer {
public:
    // Keeps a reference: the file must outlive the composer. Composes into a canvas of
    // its own, BGRA with alpha 0 wherever nothing is painted.
    explicit GifComposer(const GifFile& gif);
    // Composes straight into the caller's pixels, which must outlive the composer (or
    // the next Retarget). Canvas() is then empty.
    GifComposer(const GifFile& gif, const GifSurface& target);
    GifComposer(const GifComposer&) = delete; // the target may be its own canvas
    GifComposer& operator=(const GifComposer&) = delete;

    // Draws into other pixels from now on: the next Compose starts over from frame 0.
    void Retarget(const GifSurface& target);
    // Back to the start: the canvas is all blank and nothing is composed.
    void Reset();
    // Applies the previous frame's disposal and draws frame `index`. Frames follow
    // each other; frame 0 starts over, and any other jump replays from frame 0.
    // Returns the part of the screen that may have changed: for the frame that follows
    // the one composed, its own rectangle and the one the previous frame cleared or
    // restored; for a start over or a jump, the whole screen.
    GifRect Compose(std::size_t index);
    // BGRA; alpha 0 wherever nothing is painted or the frame is transparent.
    const Bitmap& Canvas() const { return canvas_; }

private:
    // A stretch of one stored row whose indices all paint, clipped to the screen: it starts
    // at screen column x, and the row is picture row GifInterlacedRow(row) when interlaced.
    struct PaintRun {
        std::uint16_t x, row, length;
    };
    void Draw(std::size_t index);
    void PreparePalette(const GifFrame& f);
    std::vector<PaintRun> FindRuns(const GifFrame& f) const;
    void Dispose(const GifFrame& f);
    std::uint8_t* At(int x, int y) const {
        return target_.pixels + std::size_t(y) * target_.stride + std::size_t(x) * 4;
    }

    const GifFile& gif_;
    Bitmap canvas_;     // the composer's own canvas, when it has no target
    GifSurface target_; // where frames are drawn
    // The colour words of the last palette prepared, and for which table and transparent index.
    const GifPalette* preparedPalette_ = nullptr;
    int preparedTransparent_ = -1;
    std::uint32_t colour_[256] = {};
    bool paints_[256] = {};           // false for the transparent index and indices past the table
    std::vector<std::uint8_t> saved_; // the rectangle under a frame that restores it
    // Each frame's painted runs, found at its first drawing: which indices paint is fixed
    // for a frame (its table and transparent index), so later drawings copy colours only.
    std::vector<std::optional<std::vector<PaintRun>>> runs_;
    std::size_t composed_ = 0; // frames composed since the last start
};

// Every frame composed in order, each a full picture of the logical screen.
// Throws plat::Error when the pictures would exceed limits.maxComposedBytes.
std::vector<Bitmap> ComposeAll(const GifFile& gif, const GifLimits& limits = {});

} // namespace plat
