/*
 * Tests how the shell recognises the argument asking for an extra tree, and the command line it
 * builds for one. IsExtraTree is given argument 1 as split by ParamOf and must accept only
 * lowercase add, quoted or not. ExtraTreeCommandLine's output must split back through SplitParams
 * into the path and add.
 */
#include "platform/param_split.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/settings_rules.h"

namespace plat {
namespace {

struct AddCase {
    std::wstring line;
    bool extra;
};

class ExtraTree : public testing::TestWithParam<AddCase> {};
TEST_P(ExtraTree, OnlyTheExactFirstArgument) {
    EXPECT_EQ(shell::IsExtraTree(ParamOf<wchar_t>(GetParam().line, 1)), GetParam().extra)
        << GetParam().line.c_str();
}

// Other letter cases, extra characters, a space inside the quotes, add in second place and no
// argument all fail.
INSTANTIATE_TEST_SUITE_P(Table, ExtraTree,
                         testing::Values(AddCase{L"tree.exe add", true},
                                         AddCase{L"\"C:\\A B\\tree.exe\" add", true},
                                         AddCase{L"tree.exe \"add\"", true},
                                         AddCase{L"tree.exe\tadd\tmore", true},
                                         AddCase{L"tree.exe ADD", false}, AddCase{L"tree.exe Add", false},
                                         AddCase{L"tree.exe addx", false}, AddCase{L"tree.exe xadd", false},
                                         AddCase{L"tree.exe \"add \"", false},
                                         AddCase{L"tree.exe other add", false}, AddCase{L"tree.exe", false}));

TEST(ParamOf, ExtraTreeCommandLineSplitsBackIntoPathAndAdd) {
    // Whatever the folder holds, the line the shell builds comes back as the path and "add".
    for (std::wstring path : {L"C:\\Trees\\tree.exe", L"C:\\Program Files\\My Trees\\tree.exe",
                              L"C:\\\x0415\x043b\x043a\x0430\\tree.exe"}) {
        // Paths with spaces, or with folder names in escaped wide characters, must come back whole
        // as argument 0.
        auto args = SplitParams<wchar_t>(shell::ExtraTreeCommandLine(path));
        ASSERT_EQ(args.size(), 2u);
        EXPECT_EQ(args[0], path);
        EXPECT_EQ(args[1], L"add");
    }
}

} // namespace
} // namespace plat
