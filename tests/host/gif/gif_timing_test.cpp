/*
 * Checks that GifFrameDelayMs turns centiseconds into milliseconds, gives 50 ms for anything under
 * 5 cs including negatives, and caps the result at 10000 ms.
 */
#include "platform/image/gif_timing.h"

#include <gtest/gtest.h>

namespace {

TEST(GifFrameDelay, ClampedToFiftyMillisecondsUpToTenSeconds) {
    struct {
        int cs;
        unsigned ms;
    } cases[] = {{0, 50},   {4, 50},       {5, 50},       {7, 70},        {10, 100},
                 {20, 200}, {1000, 10000}, {1001, 10000}, {65535, 10000}, {-1, 50}};
    for (auto c : cases)
        EXPECT_EQ(plat::GifFrameDelayMs(c.cs), c.ms) << c.cs;
}

} // namespace
