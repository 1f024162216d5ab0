/*
 * Chooses a picture scale for a DPI and scales 96-DPI lengths, in integer arithmetic with 64-bit
 * intermediates.
 */
#include "shell/picture_scale.h"

#include <cstdint>
#include <cstdlib>

namespace shell {

int NearestScale(int dpi, std::span<const int> scales) {
    if (dpi <= 0 || scales.empty()) return 100;
    int best = 100;
    // -1 marks that there is no candidate yet, so the first scale is always taken.
    std::int64_t bestDistance = -1;
    for (int scale : scales) {
        // |scale / 100 - dpi / 96| in units of 1 / 9600.
        const std::int64_t distance = std::llabs(std::int64_t(scale) * kBaseDpi - std::int64_t(dpi) * 100);
        // At dpi 144 with {100, 150, 200}, the distances are 4800, 0 and 4800, giving 150; at dpi
        // 120 with {100, 150}, both are 2400 away and the larger one wins.
        if (bestDistance < 0 || distance < bestDistance || (distance == bestDistance && scale > best)) {
            best = scale;
            bestDistance = distance;
        }
    }
    return best;
}

int DesktopDpi(int xftDpi1024, int windowScale) {
    // Rounds to the nearest dot: 196608 gives 192.
    const int fontDpi = xftDpi1024 > 0 ? (xftDpi1024 + 512) / 1024 : kBaseDpi;
    const int scaleDpi = kBaseDpi * (windowScale > 0 ? windowScale : 1);
    return fontDpi > scaleDpi ? fontDpi : scaleDpi;
}

int ScaleLength(int length, int scale) {
    const std::int64_t scaled = std::int64_t(length) * scale;
    // Halves round away from zero: 5 at 150 % is 7.5, giving 8, and -5 gives -8.
    return int(scaled >= 0 ? (scaled + 50) / 100 : -((-scaled + 50) / 100));
}

} // namespace shell
