/*
 * Colours are triples of doubles in 0..255 units, combined by addition, scaling and linear mixing,
 * and turned into bytes only at the end by ToByte, which rounds and clamps, so −3.7 gives 0 and
 * 255.6 gives 255 rather than wrapping.
 */
#pragma once
// Floating-point colour in 0..255 sRGB units and a few helpers for shading.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace art {

struct Col {
    double r = 0, g = 0, b = 0;
};

inline Col operator+(Col a, Col b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Col operator*(Col a, double k) { return {a.r * k, a.g * k, a.b * k}; }
inline Col Mix(Col a, Col b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
inline double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
// Gives 0 up to e0, 1 from e1 on, and an S-curve between: for e0 = 0, e1 = 2, x = 1, t is 0.5 and
// so is the result.
inline double Smoothstep(double e0, double e1, double x) {
    double t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
inline std::uint8_t ToByte(double v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); }
inline double Luminance(Col c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

constexpr double kPi = 3.14159265358979323846;

} // namespace art
