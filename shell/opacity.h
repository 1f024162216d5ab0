#pragma once
// The opacity levels of the Transparent menu, "0%" ... "90%", and what each level means
// to the two kinds of tree. The captions' percentages are labels, not the alpha.
#include <cstdint>

namespace shell {

inline constexpr int kLevels = 10;

// The still tree's layer: one constant alpha over its per-pixel alpha. Level 0 is fully
// opaque; each level takes 22 off, down to 57 at level 9.
constexpr std::uint8_t LayerAlphaOfLevel(int level) { return std::uint8_t(255 - 22 * level); }

// The animated trees' whole-window blending: level 0 switches it off (the window is opaque
// and no longer layered); levels 1 ... 9 blend at 255 - 25 x level, down to 30.
constexpr bool BlendsAtLevel(int level) { return level != 0; }
constexpr std::uint8_t BlendValueOfLevel(int level) { return std::uint8_t(255 - 25 * level); }

// The blend value the animated forms' descriptions give, in force from creation until a
// level is applied (a stored level outside the menu applies none).
inline constexpr std::uint8_t kDescriptionBlendValue = 225;

} // namespace shell
