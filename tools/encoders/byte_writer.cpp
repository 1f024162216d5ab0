/*
 * Appends values to a byte vector: PutLe16 and PutLe32 build on PutU8 low byte first, PutBe32
 * writes the high byte first, and PutText copies characters with no terminator.
 */
#include "tools/encoders/byte_writer.h"

namespace enc {

void PutU8(Bytes& out, unsigned v) { out.push_back(std::uint8_t(v & 0xFF)); }

void PutLe16(Bytes& out, unsigned v) {
    PutU8(out, v);
    PutU8(out, v >> 8);
}

void PutLe32(Bytes& out, std::uint32_t v) {
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

void PutBe32(Bytes& out, std::uint32_t v) {
    PutU8(out, v >> 24);
    PutU8(out, v >> 16);
    PutU8(out, v >> 8);
    PutU8(out, v);
}

void PutText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

} // namespace enc
