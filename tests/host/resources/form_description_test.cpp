// The readable main-form descriptions of the four trees compile, with the committed
// pictures beside them, and hold what the programs rely on.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/host/resources/tree_forms.h"
#include "tools/formc/form_text.h"

namespace {

namespace fs = std::filesystem;
using tree_forms::Tree;

// Returns TREE_SOURCE_DIR, or an empty string when it is unset; every test asserts it is non-empty
// before building paths from it.
std::string SourceDir() {
    const char* s = std::getenv("TREE_SOURCE_DIR");
    return s ? s : "";
}

class FormDescription : public testing::TestWithParam<Tree> {};

TEST_P(FormDescription, CompilesWithEverythingTheProgramUses) {
    const Tree& t = GetParam();
    ASSERT_FALSE(SourceDir().empty()) << "TREE_SOURCE_DIR is not set";
    fs::path txt = fs::path(SourceDir()) / "resources" / t.app / "frmMain.txt";
    std::ifstream in(txt, std::ios::binary);
    ASSERT_TRUE(in) << txt;
    formc::Source src;
    // The description is read whole in binary mode, so its line endings reach the parser
    // unchanged.
    src.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    src.displayName = txt.string();
    src.baseDir = txt.parent_path();

    formc::Result r = formc::ParseFormText(src);
    tree_forms::CheckForm(t, r.root);
    // CheckPictures appends /<app>/ itself, so it is given the resources folder, not the tree's
    // own folder.
    tree_forms::CheckPictures(t, r.root, SourceDir() + "/resources");
}

// The mask check reads each header field itself: a committed mask passes, and a copy with
// any one field changed fails it.
TEST(MaskHeader, EveryFieldIsCheckedOnItsOwn) {
    ASSERT_FALSE(SourceDir().empty()) << "TREE_SOURCE_DIR is not set";
    // Width 182 gives rows of (182 + 31) / 32 * 4 = 24 bytes, so columns 182..191 of each row are
    // padding.
    const Tree& t = tree_forms::Trees()[1]; // Glimmerlode: 182 pixels, rows of 24 bytes
    const std::string path = SourceDir() + "/resources/" + t.app + "/mask.bmp";
    const std::vector<uint8_t> mask = tree_forms::ReadFileBytes(path);
    ASSERT_FALSE(mask.empty()) << path;

    // Intercepts the failures of one CheckMaskBmp call and counts them; an ASSERT inside ends only
    // that call.
    auto failures = [&](const std::vector<uint8_t>& bmp) {
        testing::TestPartResultArray results;
        {
            testing::ScopedFakeTestPartResultReporter intercept(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            tree_forms::CheckMaskBmp(bmp, t.gifWidth, t.gifHeight);
        }
        return results.size();
    };
    // The untouched mask must pass, so any failure below comes from the one changed byte.
    EXPECT_EQ(failures(mask), 0);

    const struct {
        const char* field;
        size_t offset;
        uint8_t flip;
    } changes[] = {
        {"type", 1, 0x01},
        {"file size", 2, 0x01},
        {"reserved 1", 7, 0x01},
        {"reserved 2", 8, 0x01},
        {"pixel offset", 10, 0x04},
        {"info size", 14, 0x04},
        {"width", 18, 0x01},
        {"height", 22, 0x01},
        {"height sign", 25, 0x80},
        {"planes", 26, 0x02},
        {"bit count", 28, 0x09},
        {"compression", 30, 0x01},
        {"image size", 34, 0x01},
        {"x resolution", 38, 0x01},
        {"y resolution", 42, 0x01},
        {"colours used", 46, 0x01},
        {"colours important", 50, 0x02},
        {"black", 54, 0x01},
        {"black's fourth byte", 57, 0x01},
        {"white", 60, 0x01},
        {"white's fourth byte", 61, 0x01},
        {"padding bit of the last row", 62 + 23, 0x01}, // columns 182..191 are padding
    };
    for (const auto& c : changes) {
        std::vector<uint8_t> bmp = mask;
        // One XOR per copy: 0x80 at offset 25 sets the top bit of the height, making it negative,
        // and 0x01 at 62 + 23 sets bit 191 of the first stored row.
        bmp[c.offset] ^= c.flip;
        EXPECT_GT(failures(bmp), 0) << c.field;
    }
    // A trailing byte breaks both the file-size field and the length of 62 plus the rows.
    std::vector<uint8_t> longer = mask;
    longer.push_back(0);
    EXPECT_GT(failures(longer), 0) << "a byte after the rows";
}

INSTANTIATE_TEST_SUITE_P(Trees, FormDescription, testing::ValuesIn(tree_forms::Trees()),
                         [](const testing::TestParamInfo<Tree>& i) { return i.param.app; });

} // namespace
