// PngSuite: every valid file decodes to its expected RGBA pixels, every file
// whose name begins with 'x' is rejected.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/image/png_decoder.h"

namespace fs = std::filesystem;

namespace {

// The suite lives under the TREE_CONFORMANCE_DIR macro, with the images in pngsuite/png and the
// expected pixels in pngsuite/json.
fs::path SuiteDir() { return fs::path(TREE_CONFORMANCE_DIR) / "pngsuite"; }

std::vector<std::uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The expected pixels are a flat JSON array of integers.
std::vector<int> ReadJsonArray(const fs::path& p) {
    std::ifstream in(p);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int> values;
    // Any run of digits is one value and every other character is skipped, so brackets, commas and
    // whitespace need no parsing; stoi reports through end how many characters it consumed.
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] >= '0' && text[i] <= '9') {
            std::size_t end = i;
            values.push_back(std::stoi(text.substr(i), &end));
            i += end;
        } else {
            ++i;
        }
    }
    return values;
}

std::vector<std::string> SuiteFiles() {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code form makes a missing folder give an empty list rather than throw, and the
    // folder test then reports the empty list.
    for (const auto& e : fs::directory_iterator(SuiteDir() / "png", ec))
        if (e.path().extension() == ".png") names.push_back(e.path().stem().string());
    // Sorting fixes the order of the parameterised tests, which the directory walk does not.
    std::sort(names.begin(), names.end());
    return names;
}

bool IsCorrupt(const std::string& name) { return name[0] == 'x'; }

class PngSuite : public ::testing::TestWithParam<std::string> {};

TEST(PngSuiteFolder, HoldsValidAndCorruptFiles) {
    auto names = SuiteFiles();
    ASSERT_FALSE(names.empty()) << "no PNG files in " << SuiteDir();
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), IsCorrupt));
}

TEST_P(PngSuite, DecodesToExpectedPixelsOrRejects) {
    const std::string name = GetParam();
    auto bytes = ReadFile(SuiteDir() / "png" / (name + ".png"));
    ASSERT_FALSE(bytes.empty());

    if (IsCorrupt(name)) {
        try {
            plat::DecodePng(bytes.data(), bytes.size());
            FAIL() << name << " was accepted";
        } catch (const plat::Error& e) {
            // rfind with position 0 can only match at the start, so this checks that the message
            // begins with the decoder's prefix.
            EXPECT_EQ(std::string(e.what()).rfind("PNG: ", 0), 0u) << e.what();
        }
        return;
    }

    plat::PngImage img = plat::DecodePng(bytes.data(), bytes.size());
    // 16-bit files are compared with an 8-bit reduction, whose rounding may
    // differ by one: the suite's own where it has one, v / 257 rounded otherwise.
    fs::path to8 = SuiteDir() / "json" / (name + "_to8.json");
    const bool sixteen = img.info.bitDepth == 16;
    std::vector<int> expected = ReadJsonArray(fs::exists(to8) ? to8 : SuiteDir() / "json" / (name + ".json"));
    // Without a _to8 file, each 16-bit value is scaled to 8 bits with rounding: 65535 gives 65663
    // / 257 = 255, and 32896 gives 128.
    if (sixteen && !fs::exists(to8))
        for (int& v : expected)
            v = (v + 128) / 257;
    const int tolerance = sixteen ? 1 : 0;

    ASSERT_EQ(expected.size(), std::size_t(img.bitmap.width) * img.bitmap.height * 4);
    EXPECT_EQ(img.bitmap.width, int(img.info.width));
    EXPECT_EQ(img.bitmap.height, int(img.info.height));
    int mismatches = 0;
    // At most five mismatches are reported per file, and the break below counts each pixel only
    // once.
    for (int y = 0; y < img.bitmap.height && mismatches < 5; ++y) {
        for (int x = 0; x < img.bitmap.width && mismatches < 5; ++x) {
            const std::uint8_t* p = img.bitmap.at(x, y);
            const int* e = &expected[(std::size_t(y) * img.bitmap.width + x) * 4];
            // The bitmap stores bytes as B, G, R, A, while the JSON lists R, G, B, A for each
            // pixel.
            int got[4] = {p[2], p[1], p[0], p[3]}; // RGBA
            for (int k = 0; k < 4; ++k) {
                if (std::abs(got[k] - e[k]) > tolerance) {
                    ADD_FAILURE() << name << " pixel (" << x << ", " << y << ") channel "
                                  << "RGBA"[k] << ": got " << got[k] << ", expected " << e[k];
                    ++mismatches;
                    break;
                }
            }
        }
    }
    // When the image has alpha, the separate alpha plane must equal byte 3 of every pixel; without
    // alpha the plane stays empty.
    if (img.hasAlphaChannel()) {
        ASSERT_EQ(img.alpha.size(), std::size_t(img.bitmap.width) * img.bitmap.height);
        for (int y = 0; y < img.bitmap.height; ++y)
            for (int x = 0; x < img.bitmap.width; ++x)
                ASSERT_EQ(img.alphaRow(y)[x], img.bitmap.at(x, y)[3]) << name << " at " << x << ", " << y;
    } else {
        EXPECT_TRUE(img.alpha.empty());
    }
}

// Each test is named after the stem of its file.
INSTANTIATE_TEST_SUITE_P(Files, PngSuite, ::testing::ValuesIn(SuiteFiles()),
                         [](const auto& info) { return info.param; });

} // namespace
