#pragma once
// Adler-32 of the zlib format, with a vector path where SSE2 is available. The PNG
// decoder inflates raw deflate data and checks the zlib stream's checksum with this,
// which is several times faster than the byte loop of the library.
#include <cstddef>
#include <cstdint>

namespace plat {

// Continues the checksum `adler` (1 for an empty start) over data[0..size).
std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* data, std::size_t size);

} // namespace plat
