#pragma once
// Little helpers to append integers and text to a byte vector.
#include <cstdint>
#include <string_view>
#include <vector>

namespace enc {

using Bytes = std::vector<std::uint8_t>;

void PutU8(Bytes& out, unsigned v);
void PutLe16(Bytes& out, unsigned v);
void PutLe32(Bytes& out, std::uint32_t v);
void PutBe32(Bytes& out, std::uint32_t v);
void PutText(Bytes& out, std::string_view text);

} // namespace enc
