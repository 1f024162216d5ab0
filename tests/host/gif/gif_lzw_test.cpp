/*
 * Tests the GIF LZW decoder against codes from the test encoder and against hand-packed code
 * streams. A parameterised round trip encodes four patterns at four lengths for each minimum code
 * size from 2 to 8. It checks that the decoder reproduces each pattern and never writes past the
 * capacity it is given. Further tests cover stopping at the end code, stopping at the output
 * capacity, stopping when input runs short, and throwing plat::Error on malformed streams.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "gif_writer.h"
#include "platform/error.h"
#include "platform/image/gif_lzw.h"

namespace {

std::vector<std::uint8_t> Pattern(int kind, std::size_t n, int minCodeSize) {
    // The seed comes from the pattern kind and code size, so each pattern is the same on every
    // run.
    std::mt19937 rng(unsigned(kind * 131 + minCodeSize));
    const int colours = 1 << minCodeSize;
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        switch (kind) {
        case 0: v[i] = std::uint8_t(rng() % colours); break;               // noise: many codes, table resets
        case 1: v[i] = 0; break;                                           // one colour: long strings, KwKwK
        case 2: v[i] = std::uint8_t((i / 7) % colours); break;             // short runs
        default: v[i] = std::uint8_t((i * i / 5 + (rng() % 3)) % colours); // mixed
        }
    }
    return v;
}

class LzwRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(LzwRoundTrip, DecodesWhatTheEncoderWrote) {
    const int mcs = GetParam();
    for (int kind = 0; kind < 4; ++kind) {
        // Lengths 1 and 2 give the smallest streams; 70000 pixels of noise need far more than 4096
        // codes, so the encoder must emit clear codes mid-stream.
        for (std::size_t n : {std::size_t(1), std::size_t(2), std::size_t(300), std::size_t(70000)}) {
            SCOPED_TRACE("kind " + std::to_string(kind) + " n " + std::to_string(n));
            const std::vector<std::uint8_t> want = Pattern(kind, n, mcs);
            const std::vector<std::uint8_t> codes = giftest::LzwEncode(want, mcs);
            // The buffer is five bytes longer than the capacity passed to the decoder and filled
            // with 0xEE, so any write past n shows at got[n].
            std::vector<std::uint8_t> got(n + 5, 0xEE);
            const plat::GifLzwResult r = plat::DecodeGifLzw(mcs, codes.data(), codes.size(), got.data(), n);
            EXPECT_EQ(r.written, n);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
            EXPECT_EQ(got[n], 0xEE) << "wrote past the capacity";
        }
    }
}

// Range is half-open, so this covers minimum code sizes 2 through 8.
INSTANTIATE_TEST_SUITE_P(MinCodeSizes, LzwRoundTrip, ::testing::Range(2, 9));

TEST(Lzw, EndCodeIsReportedAndDataAfterItIgnored) {
    // min code size 2: clear 4, end 5, codes of 3 bits.
    const auto data = giftest::PackCodes({{4, 3}, {1, 3}, {5, 3}, {2, 3}, {2, 3}});
    // After clear, literal 1 and end code 5, the two codes of 2 must not be decoded, so out[1]
    // keeps its 0xEE.
    std::vector<std::uint8_t> out(4, 0xEE);
    const plat::GifLzwResult r = plat::DecodeGifLzw(2, data.data(), data.size(), out.data(), out.size());
    EXPECT_TRUE(r.endCodeSeen);
    EXPECT_EQ(r.written, 1u);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 0xEE);
}

TEST(Lzw, TooMuchDataStopsAtTheCapacityInsideAString) {
    // A thousand copies of one index make the encoder emit ever longer strings, so a capacity of 7
    // ends partway through expanding one of them.
    const std::vector<std::uint8_t> want(1000, 3);
    const auto codes = giftest::LzwEncode(want, 2);
    std::vector<std::uint8_t> out(8, 0xEE);
    // The capacity given is 7 while the buffer holds 8, so out[7] shows whether the decoder
    // overran.
    const plat::GifLzwResult r = plat::DecodeGifLzw(2, codes.data(), codes.size(), out.data(), 7);
    EXPECT_EQ(r.written, 7u);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(out[i], 3);
    EXPECT_EQ(out[7], 0xEE);
}

TEST(Lzw, TooLittleDataWritesWhatArrived) {
    const std::vector<std::uint8_t> want = Pattern(0, 500, 4);
    auto codes = giftest::LzwEncode(want, 4);
    // Halving the code bytes drops the end code and later codes; the decoder must return the
    // prefix it managed to decode rather than throw.
    codes.resize(codes.size() / 2);
    std::vector<std::uint8_t> out(500, 0xEE);
    const plat::GifLzwResult r = plat::DecodeGifLzw(4, codes.data(), codes.size(), out.data(), out.size());
    EXPECT_FALSE(r.endCodeSeen);
    EXPECT_GT(r.written, 0u);
    EXPECT_LT(r.written, 500u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + r.written, want.begin()));
}

// A malformed stream: a label for the test name, the minimum code size, and (code, bit width)
// pairs for PackCodes.
struct BadStream {
    const char* what;
    int minCodeSize;
    std::vector<std::pair<int, int>> codes;
};

// Lets gtest print the label instead of the raw bytes of the struct.
void PrintTo(const BadStream& c, std::ostream* os) { *os << c.what; }

class LzwRejects : public ::testing::TestWithParam<BadStream> {};

TEST_P(LzwRejects, WithAnError) {
    const BadStream& c = GetParam();
    const auto data = giftest::PackCodes(c.codes);
    std::vector<std::uint8_t> out(64);
    EXPECT_THROW(plat::DecodeGifLzw(c.minCodeSize, data.data(), data.size(), out.data(), out.size()),
                 plat::Error);
}

// For the growth case with code size 2: literal 1 defines nothing, 2 defines 6, and 3 defines 7.
// That makes the next free code 8, which widens codes to 4 bits, so 15 lies past the table. The
// last three cases expect a throw for minimum code sizes 9, 1 and 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, LzwRejects,
    ::testing::Values(
        // first code after clear must be a literal; 6 is the next free code
        BadStream{"string code right after clear", 2, {{4, 3}, {6, 3}}},
        // next free code is 6 after one literal; 7 lies past it
        BadStream{"code past the table", 2, {{4, 3}, {1, 3}, {7, 3}}},
        BadStream{"code past the table after growth", 2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {15, 4}}},
        BadStream{"minimum code size 9", 9, {{512, 10}}}, BadStream{"minimum code size 1", 1, {{2, 2}}},
        BadStream{"minimum code size 0", 0, {{1, 1}}}),
    [](const ::testing::TestParamInfo<BadStream>& info) {
        // Test names may hold only letters, digits and underscores, so every other character of
        // the label becomes an underscore.
        std::string s = info.param.what;
        for (char& ch : s)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return s;
    });

} // namespace
