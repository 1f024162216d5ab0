#include "platform/image/gif_delta_loop.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace plat {

std::optional<GifDeltaLoop> GifDeltaLoop::Build(const GifFile& gif, const GifSurface& surface) {
    const int width = gif.screenWidth, height = gif.screenHeight;
    if (gif.frames.empty() || width <= 0 || height <= 0) return std::nullopt;
    const std::size_t w = std::size_t(width);
    // The picture being composed, the one before it, and frame 0's, which follows the last.
    std::vector<std::uint32_t> now(w * std::size_t(height));
    GifSurface target = surface;
    target.pixels = reinterpret_cast<std::uint8_t*>(now.data());
    target.stride = w * 4;
    GifComposer composer(gif, target);
    composer.Compose(0);
    const std::vector<std::uint32_t> first = now;
    std::vector<std::uint32_t> before = now;

    GifDeltaLoop loop;
    loop.frames_.resize(gif.frames.size());
    std::unordered_map<std::uint32_t, std::uint8_t> indexOf;
    // Keeps the pixels of `now` that differ from `before` inside `within` as what frame
    // `index` changes, and brings `before` up to date there.
    auto keep = [&](std::size_t index, const GifRect& within) {
        Frame& frame = loop.frames_[index];
        frame.firstRun = loop.runs_.size();
        frame.firstPixel = loop.pixels_.size();
        GifRect changed{width, height, 0, 0};
        for (int y = within.top; y < within.bottom; ++y) {
            const std::uint32_t* was = before.data() + std::size_t(y) * w;
            const std::uint32_t* is = now.data() + std::size_t(y) * w;
            for (int x = within.left; x < within.right;) {
                if (was[x] == is[x]) {
                    ++x;
                    continue;
                }
                const int start = x;
                for (; x < within.right && was[x] != is[x]; ++x) {
                    auto found = indexOf.find(is[x]);
                    if (found == indexOf.end()) {
                        if (loop.colours_.size() == 256) return false;
                        found = indexOf.emplace(is[x], std::uint8_t(loop.colours_.size())).first;
                        loop.colours_.push_back(is[x]);
                    }
                    loop.pixels_.push_back(found->second);
                }
                // Screen sizes are 16-bit in the file, so every field fits.
                loop.runs_.push_back(Run{std::uint16_t(start), std::uint16_t(y), std::uint16_t(x - start)});
                changed = {std::min(changed.left, start), std::min(changed.top, y),
                           std::max(changed.right, x), std::max(changed.bottom, y + 1)};
            }
            std::memcpy(before.data() + std::size_t(y) * w + std::size_t(within.left), is + within.left,
                        std::size_t(within.right - within.left) * 4);
        }
        frame.runCount = loop.runs_.size() - frame.firstRun;
        if (!changed.Empty()) frame.changed = changed;
        return true;
    };
    for (std::size_t index = 1; index < gif.frames.size(); ++index)
        if (!keep(index, composer.Compose(index))) return std::nullopt;
    now = first;
    if (!keep(0, GifRect{0, 0, width, height})) return std::nullopt;
    loop.runs_.shrink_to_fit();
    loop.pixels_.shrink_to_fit();
    return loop;
}

GifRect GifDeltaLoop::Apply(std::size_t index, const GifSurface& target) const {
    const Frame& frame = frames_.at(index);
    const std::uint8_t* colour = pixels_.data() + frame.firstPixel;
    for (std::size_t i = frame.firstRun; i < frame.firstRun + frame.runCount; ++i) {
        const Run& run = runs_[i];
        std::uint8_t* to = target.pixels + std::size_t(run.y) * target.stride + std::size_t(run.x) * 4;
        for (std::uint16_t k = 0; k < run.length; ++k, to += 4)
            std::memcpy(to, &colours_[*colour++], 4);
    }
    return frame.changed;
}

} // namespace plat
