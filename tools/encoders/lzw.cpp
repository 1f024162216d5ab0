/*
 * Implements GIF-style LZW compression and its inverse. The encoder keeps the code of the longest
 * matched string, extends it through a dense child table, and writes codes through BitPacker least
 * significant bit first. The decoder unpacks codes the same way and rebuilds strings from prefix,
 * suffix and length tables. Both widen codes as their tables grow, up to 12 bits, and restart at a
 * clear code.
 */
#include "tools/encoders/lzw.h"

#include <stdexcept>

namespace enc {
namespace {

class BitPacker {
public:
    explicit BitPacker(Bytes& out) : out_(out) {}
    // Fewer than 8 bits stay pending after each call, so adding a 12-bit code never overflows the
    // 32-bit accumulator.
    void Put(unsigned code, int bits) {
        acc_ |= std::uint32_t(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            out_.push_back(std::uint8_t(acc_ & 0xFF));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    void Flush() {
        // The last partial byte is written with its unused high bits zero.
        if (count_ > 0) out_.push_back(std::uint8_t(acc_ & 0xFF));
        acc_ = 0;
        count_ = 0;
    }

private:
    Bytes& out_;
    std::uint32_t acc_ = 0;
    int count_ = 0;
};

constexpr int kMaxCodes = 4096;

} // namespace

Bytes LzwEncode(const std::uint8_t* indices, std::size_t count, int minCodeSize) {
    if (minCodeSize < 2 || minCodeSize > 8) throw std::invalid_argument("LZW: bad minimum code size");
    const unsigned clearCode = 1u << minCodeSize;
    const unsigned endCode = clearCode + 1;
    const unsigned alphabet = clearCode;
    // child[prefix * alphabet + symbol] is the code for prefix+symbol, 0 when absent
    // (0 is never a string code that has a prefix).
    std::vector<std::uint16_t> child(std::size_t(kMaxCodes) * alphabet, 0);
    Bytes out;
    BitPacker bits(out);
    int width = minCodeSize + 1;
    unsigned next = endCode + 1;
    bits.Put(clearCode, width);
    // Empty input still gives a complete stream: a clear code, then the end code.
    if (count == 0) {
        bits.Put(endCode, width);
        bits.Flush();
        return out;
    }
    unsigned prefix = indices[0];
    if (prefix >= alphabet) throw std::invalid_argument("LZW: index outside the alphabet");
    for (std::size_t i = 1; i < count; ++i) {
        unsigned symbol = indices[i];
        if (symbol >= alphabet) throw std::invalid_argument("LZW: index outside the alphabet");
        // Example with minimum size 2 (clear 4, end 5, first free code 6, width 3): input 0 0 0
        // emits 0 and gives the pair code 6. It then extends to string 6, and the tail emits 6 and
        // then 5, so the stream is 4 0 6 5.
        std::uint16_t& slot = child[std::size_t(prefix) * alphabet + symbol];
        if (slot != 0) {
            prefix = slot;
            continue;
        }
        bits.Put(prefix, width);
        slot = std::uint16_t(next++);
        // The decoder learns each code one step later, so the width grows once the
        // code just assigned no longer fits.
        if (next > (1u << width) && width < 12) ++width;
        // Once code 4095 is assigned the table is full. A clear code at the current width tells
        // the decoder to reset, and the encoder resets its own state to match.
        if (next == kMaxCodes) {
            bits.Put(clearCode, width);
            std::fill(child.begin(), child.end(), std::uint16_t(0));
            width = minCodeSize + 1;
            next = endCode + 1;
        }
        prefix = symbol;
    }
    bits.Put(prefix, width);
    // The decoder adds one more entry for the last code; the end code must be read with
    // the width that entry implies.
    if (next >= (1u << width) && width < 12) ++width;
    bits.Put(endCode, width);
    bits.Flush();
    return out;
}

Bytes LzwDecode(const std::uint8_t* codes, std::size_t size, int minCodeSize, std::size_t expected) {
    if (minCodeSize < 2 || minCodeSize > 8) throw std::runtime_error("LZW: bad minimum code size");
    const unsigned clearCode = 1u << minCodeSize;
    const unsigned endCode = clearCode + 1;
    // Per code: the previous code in its string, its last byte, its first byte and its length;
    // length 0 marks a code not yet defined.
    std::vector<std::uint16_t> prefix(kMaxCodes);
    std::vector<std::uint8_t> suffix(kMaxCodes), first(kMaxCodes);
    std::vector<std::uint16_t> length(kMaxCodes);
    for (unsigned c = 0; c < clearCode; ++c) {
        suffix[c] = first[c] = std::uint8_t(c);
        length[c] = 1;
    }
    Bytes out;
    out.reserve(expected);
    int width = minCodeSize + 1;
    unsigned next = endCode + 1;
    int prev = -1;
    std::uint32_t acc = 0;
    int have = 0;
    std::size_t pos = 0;
    bool ended = false;
    while (!ended) {
        // Pulls whole bytes into the accumulator until a full code is available, least significant
        // bit first.
        while (have < width) {
            if (pos >= size) throw std::runtime_error("LZW: stream ends without an end code");
            acc |= std::uint32_t(codes[pos++]) << have;
            have += 8;
        }
        unsigned code = acc & ((1u << width) - 1);
        acc >>= width;
        have -= width;
        if (code == clearCode) {
            width = minCodeSize + 1;
            next = endCode + 1;
            prev = -1;
            continue;
        }
        if (code == endCode) {
            ended = true;
            break;
        }
        // Rejects codes beyond the next free slot, and the next free slot itself right after a
        // clear, when there is no previous string to build it from.
        if (code > next || (code == next && prev < 0) ||
            (code >= endCode && code < next && length[code] == 0))
            throw std::runtime_error("LZW: code not in the table");
        unsigned emitFrom = code;
        std::uint8_t firstByte;
        // A code equal to next is the string being defined now: the previous string plus that
        // string's own first byte.
        if (code == next)
            firstByte = first[prev];
        else
            firstByte = first[code];
        // The entry is added before emitting so that a code equal to next is already defined when
        // it is written out. After a clear, prev is -1 and nothing is added; a full table stops
        // growing.
        if (prev >= 0 && next < kMaxCodes) {
            prefix[next] = std::uint16_t(prev);
            suffix[next] = firstByte;
            first[next] = first[prev];
            length[next] = std::uint16_t(length[prev] + 1);
            ++next;
        }
        std::size_t start = out.size();
        out.resize(start + length[emitFrom]);
        unsigned c = emitFrom;
        // Walks the prefix chain from the last byte back to the first, filling the output from the
        // end.
        for (std::size_t k = length[emitFrom]; k-- > 0;) {
            out[start + k] = suffix[c];
            c = prefix[c];
        }
        if (next >= (1u << width) && width < 12) ++width;
        prev = int(code);
        if (out.size() > expected) throw std::runtime_error("LZW: more pixels than the frame holds");
    }
    if (out.size() != expected) throw std::runtime_error("LZW: fewer pixels than the frame holds");
    return out;
}

} // namespace enc
