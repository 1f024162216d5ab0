#pragma once
// An animation's loop as the pixels each frame changes. Every frame is composed once, in
// order, and compared with the picture before it (frame 0 with the last frame's), and only
// the pixels that differ are kept, as indices into the loop's own colour table. A step then
// writes nothing but what changes on screen, and the decoded frames can go: a tree whose
// lights twinkle changes a thousand pixels of a frame rectangle of twenty thousand.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/image/gif_composer.h"
#include "platform/image/gif_decoder.h"

namespace plat {

class GifDeltaLoop {
public:
    // Composes every frame of the file as a GifComposer does onto `surface`'s blank with its
    // fourth byte; the surface's pixels are not touched. nullopt when the changed pixels hold
    // more than 256 colours: the caller composes frame by frame instead.
    static std::optional<GifDeltaLoop> Build(const GifFile& gif, const GifSurface& surface);

    std::size_t Frames() const { return frames_.size(); }
    // Turns the picture of the frame before `index` (for frame 0: of the last frame) into the
    // picture of frame `index`. Returns the part of the screen that changed (empty: none).
    GifRect Apply(std::size_t index, const GifSurface& target) const;

private:
    struct Run {
        std::uint16_t x, y, length;
    };
    struct Frame {
        std::size_t firstRun = 0, runCount = 0, firstPixel = 0;
        GifRect changed;
    };
    std::vector<Frame> frames_;
    std::vector<Run> runs_;
    std::vector<std::uint8_t> pixels_;   // indices into colours_, run after run
    std::vector<std::uint32_t> colours_; // pixels in memory order
};

} // namespace plat
