#include "platform/image/gif_delta_loop.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace plat {

namespace {

// The loop's colours and their numbers: at most 256 colours, found by open addressing in
// a table of four times as many slots. Runs of one colour ask for it again and again.
class ColourNumbers {
public:
    // The colour's number, or -1 when it would be the 257th.
    int NumberOf(std::uint32_t colour, std::vector<std::uint32_t>& colours) {
        if (lastNumber_ >= 0 && colour == last_) return lastNumber_;
        std::size_t slot = (colour * 2654435761u) >> 22;
        for (; numbers_[slot] != 0; slot = (slot + 1) % kSlots)
            if (colours[std::size_t(numbers_[slot] - 1)] == colour)
                return Remember(colour, numbers_[slot] - 1);
        if (colours.size() == 256) return -1;
        colours.push_back(colour);
        numbers_[slot] = std::uint16_t(colours.size());
        return Remember(colour, int(colours.size()) - 1);
    }

private:
    static constexpr std::size_t kSlots = 1024;
    int Remember(std::uint32_t colour, int number) {
        last_ = colour;
        lastNumber_ = number;
        return number;
    }
    std::array<std::uint16_t, kSlots> numbers_{}; // number + 1; 0: free
    std::uint32_t last_ = 0;
    int lastNumber_ = -1;
};

// The first column from `x` on, below `end`, where two rows differ: four pixels at a time,
// since most of a frame's rectangle stays as it was.
int FirstDifference(const std::uint32_t* was, const std::uint32_t* is, int x, int end) {
    for (; x + 4 <= end; x += 4) {
        std::uint64_t a[2], b[2];
        std::memcpy(a, was + x, 16);
        std::memcpy(b, is + x, 16);
        if (((a[0] ^ b[0]) | (a[1] ^ b[1])) != 0) break;
    }
    while (x < end && was[x] == is[x])
        ++x;
    return x;
}

} // namespace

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
    ColourNumbers numbers;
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
            const std::size_t rowBytes = std::size_t(within.right - within.left) * 4;
            if (std::memcmp(was + within.left, is + within.left, rowBytes) == 0) continue;
            for (int x = FirstDifference(was, is, within.left, within.right); x < within.right;
                 x = FirstDifference(was, is, x, within.right)) {
                const int start = x;
                for (; x < within.right && was[x] != is[x]; ++x) {
                    const int number = numbers.NumberOf(is[x], loop.colours_);
                    if (number < 0) return false;
                    loop.pixels_.push_back(std::uint8_t(number));
                }
                // Screen sizes are 16-bit in the file, so every field fits.
                loop.runs_.push_back(Run{std::uint16_t(start), std::uint16_t(y), std::uint16_t(x - start)});
                changed = {std::min(changed.left, start), std::min(changed.top, y),
                           std::max(changed.right, x), std::max(changed.bottom, y + 1)};
            }
            std::memcpy(before.data() + std::size_t(y) * w + std::size_t(within.left), is + within.left,
                        rowBytes);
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
