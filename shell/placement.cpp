/*
 * Computes where a tree's window goes: stored positions pulled back on screen, first-run and
 * random places in the work area, and placement across a DPI change. Sums go through 64 bits and
 * Clamp, so huge stored values saturate at the int range instead of wrapping. The Desktop variants
 * shift to and from the primary monitor's corner, so the primary-relative rules also hold where
 * that corner is not at 0, 0.
 */
#include "shell/placement.h"

#include <cstdint>

namespace shell {

namespace {
// Ranges are worked out in 64 bits: a huge stored size must not wrap around.
int Clamp(std::int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int(v);
}
} // namespace

int CorrectLeft(int left, int screenWidth) {
    // With screenWidth 1920, both -71 and 1891 become 550, while -70 and 1890 stay.
    if (left < -70 || std::int64_t(left) > std::int64_t(screenWidth) - 30) return 550;
    return left;
}

int CorrectTop(int top, int screenHeight) {
    if (top < -140 || std::int64_t(top) > std::int64_t(screenHeight) - 30) return 350;
    return top;
}

bool OnMonitor(Position p, const Rect& monitor) {
    return std::int64_t(p.left) >= std::int64_t(monitor.left) - 70 &&
           std::int64_t(p.left) <= std::int64_t(monitor.right) - 30 &&
           std::int64_t(p.top) >= std::int64_t(monitor.top) - 140 &&
           std::int64_t(p.top) <= std::int64_t(monitor.bottom) - 30;
}

Position CorrectStoredPosition(Position stored, const Measures& m, std::span<const Rect> monitors) {
    // The first monitor that holds the position keeps it unchanged; only when none does are the
    // two axes corrected separately.
    for (const Rect& monitor : monitors)
        if (OnMonitor(stored, monitor)) return stored;
    return {CorrectLeft(stored.left, m.screenWidth), CorrectTop(stored.top, m.screenHeight)};
}

namespace {
// The origin on one axis: the cursor keeps its share of the length, or the lengths share
// one centre.
int AnchorAxis(int low, int high, int length, const int* cursor) {
    const std::int64_t suggested = std::int64_t(high) - low;
    // The cursor is used only when the range is not empty and the cursor lies in [low, high);
    // otherwise the lengths are centred.
    if (cursor && suggested > 0 && *cursor >= low && *cursor < high) {
        const std::int64_t into = std::int64_t(*cursor) - low;
        // The cursor's offset is scaled by length / suggested, rounded: for range 0..200, length
        // 300 and cursor 50, the result is 50 - 75 = -25.
        return Clamp(*cursor - (into * length + suggested / 2) / suggested);
    }
    // Centred: range 0..200 with length 300 gives -50.
    return Clamp(low + (suggested - length) / 2);
}
} // namespace

Position PlaceAtNewScale(const Rect& suggested, int width, int height, const Position* cursor) {
    // The cursor is used only when it lies inside on both axes; a cursor outside on either axis
    // centres both.
    const bool inside = cursor && cursor->left >= suggested.left && cursor->left < suggested.right &&
                        cursor->top >= suggested.top && cursor->top < suggested.bottom;
    return {AnchorAxis(suggested.left, suggested.right, width, inside ? &cursor->left : nullptr),
            AnchorAxis(suggested.top, suggested.bottom, height, inside ? &cursor->top : nullptr)};
}

Position FirstRunPosition(const Measures& m, int width, int height) {
    // A work area of 1920 x 1040 and a 200 x 300 tree give 1715, 740.
    return {Clamp(std::int64_t(m.workWidth) - width - 5), Clamp(std::int64_t(m.workHeight) - height)};
}

// random is not called at all for a zero or negative range.
int RandomBelow(int range, const std::function<int(int)>& random) { return range > 0 ? random(range) : 0; }

Position RandomPosition(const Measures& m, int width, int height, const std::function<int(int)>& random) {
    Position p;
    // Left is drawn before Top, so the random source sees the horizontal range first.
    p.left = RandomBelow(Clamp(std::int64_t(m.workWidth) - width - 5), random);
    p.top = RandomBelow(Clamp(std::int64_t(m.workHeight) - height), random);
    return p;
}

namespace {
Measures MeasuresOf(const Desktop& d) {
    Measures m;
    m.workWidth = d.workArea.right - d.workArea.left;
    m.workHeight = d.workArea.bottom - d.workArea.top;
    m.screenWidth = d.primary.right - d.primary.left;
    m.screenHeight = d.primary.bottom - d.primary.top;
    return m;
}
} // namespace

Position FirstRunPlace(const Desktop& d, int width, int height) {
    const Position p = FirstRunPosition(MeasuresOf(d), width, height);
    // The corner, counted from the work area's corner, is shifted by the work area's own origin.
    return {Clamp(std::int64_t(d.workArea.left) + p.left), Clamp(std::int64_t(d.workArea.top) + p.top)};
}

Position RandomPlace(const Desktop& d, int width, int height, const std::function<int(int)>& random) {
    const Position p = RandomPosition(MeasuresOf(d), width, height, random);
    return {Clamp(std::int64_t(d.workArea.left) + p.left), Clamp(std::int64_t(d.workArea.top) + p.top)};
}

Position CorrectedPlace(Position stored, const Desktop& d) {
    const int dx = d.primary.left, dy = d.primary.top;
    std::vector<Rect> monitors;
    // The monitors and the stored place are moved into coordinates with the primary monitor at 0,
    // 0, the frame CorrectStoredPosition measures in, and the result is moved back.
    for (const Rect& r : d.monitors)
        monitors.push_back({r.left - dx, r.top - dy, r.right - dx, r.bottom - dy});
    const Position p =
        CorrectStoredPosition({Clamp(std::int64_t(stored.left) - dx), Clamp(std::int64_t(stored.top) - dy)},
                              MeasuresOf(d), monitors);
    return {Clamp(std::int64_t(p.left) + dx), Clamp(std::int64_t(p.top) + dy)};
}

} // namespace shell
