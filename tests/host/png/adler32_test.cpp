// The vector checksum against the library's byte loop, at the lengths where its
// blocks, its runs between reductions and its tails meet.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "platform/image/adler32.h"

namespace {

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t fill) {
    std::vector<std::uint8_t> v(n, fill);
    if (fill == 0) {
        std::uint32_t x = 2463534242u; // any varied content
        for (auto& b : v) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = std::uint8_t(x);
        }
    }
    return v;
}

TEST(Adler32, MatchesTheLibraryAtEveryBoundary) {
    // fill 0 stands for varied bytes; 0xFF drives every sum to its largest.
    for (std::uint8_t fill : {std::uint8_t(0), std::uint8_t(0xFF)}) {
        for (std::size_t n :
             {0u, 1u, 15u, 16u, 17u, 31u, 5535u, 5551u, 5552u, 5553u, 11104u, 11121u, 200250u, 1u << 20}) {
            auto data = Bytes(n, fill);
            std::uint32_t expected = std::uint32_t(adler32(1, data.data(), uInt(n)));
            EXPECT_EQ(plat::Adler32(1, data.data(), n), expected) << "n=" << n << " fill=" << int(fill);
        }
    }
}

TEST(Adler32, ContinuesFromAnEarlierValue) {
    auto data = Bytes(70001, 0);
    std::uint32_t whole = plat::Adler32(1, data.data(), data.size());
    for (std::size_t cut : {1u, 16u, 5552u, 33333u}) {
        std::uint32_t first = plat::Adler32(1, data.data(), cut);
        EXPECT_EQ(plat::Adler32(first, data.data() + cut, data.size() - cut), whole) << "cut=" << cut;
    }
}

} // namespace
