/*
 * Pins the layer alpha and blend value of each level. Layer alpha falls by 22 per level from 255,
 * blend value by 25 from 230, and level 0 does not blend.
 */
#include "shell/opacity.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(Opacity, EachLevelsLayerAlphaAndBlendValue) {
    const struct {
        int layerAlpha;
        int blendValue; // -1: blending off
    } expected[kLevels] = {{255, -1},  {233, 230}, {211, 205}, {189, 180}, {167, 155},
                           {145, 130}, {123, 105}, {101, 80},  {79, 55},   {57, 30}};
    for (int level = 0; level < kLevels; ++level) {
        EXPECT_EQ(LayerAlphaOfLevel(level), expected[level].layerAlpha) << "level " << level;
        EXPECT_EQ(BlendsAtLevel(level) ? BlendValueOfLevel(level) : -1, expected[level].blendValue)
            << "level " << level;
    }
    // 225 is the AlphaBlendValue that CheckForm expects in animated forms.
    EXPECT_EQ(kDescriptionBlendValue, 225);
}

} // namespace
} // namespace shell
