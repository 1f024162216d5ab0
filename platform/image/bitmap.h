#pragma once
// A plain 32-bit bitmap: four bytes per pixel in the order B, G, R, A,
// rows addressed top-down (row 0 is the top of the picture).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 4 bytes

    Bitmap() = default;
    Bitmap(int w, int h) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h) * 4u, 0) {}

    std::size_t Stride() const { return std::size_t(width) * 4u; }
    std::uint8_t* Row(int y) { return pixels.data() + std::size_t(y) * Stride(); }
    const std::uint8_t* Row(int y) const { return pixels.data() + std::size_t(y) * Stride(); }
    std::uint8_t* At(int x, int y) { return Row(y) + std::size_t(x) * 4u; }
    const std::uint8_t* At(int x, int y) const { return Row(y) + std::size_t(x) * 4u; }
};

} // namespace plat
