#pragma once
// Variable-length-code LZW decoding as GIF uses it (GIF89a, appendix F).
#include <cstddef>
#include <cstdint>

namespace plat {

struct GifLzwResult {
    std::size_t written = 0; // indices stored into the output
    bool endCodeSeen = false;
};

// The most indices `size` bytes of LZW data can decode to, for sizing the output before
// decoding. Every code takes at least minCodeSize + 1 bits. The n-th code after a clear
// code stands for at most n indices, since each new string is an earlier one plus one
// index, and no string is longer than the 4096 entries of the table.
std::uint64_t GifLzwMaxOutput(int minCodeSize, std::size_t size);

// Decodes the concatenated sub-block payload `data` into at most `capacity` indices.
// Codes past the end of the output are ignored; data that runs out early leaves
// the rest unwritten. Throws plat::Error on a code that is not in the table.
GifLzwResult DecodeGifLzw(int minCodeSize, const std::uint8_t* data, std::size_t size, std::uint8_t* out,
                          std::size_t capacity);

} // namespace plat
