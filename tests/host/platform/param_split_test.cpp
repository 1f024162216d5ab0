/*
 * Checks SplitParams and ParamOf, which break a command line into arguments. Blanks and control
 * characters separate arguments, double quotes group text anywhere inside an argument and are
 * dropped, an unclosed quote runs to the end, and the program name counts as argument 0.
 */
#include "platform/param_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plat {
namespace {

struct SplitCase {
    std::wstring line;
    std::vector<std::wstring> args;
};

class Split : public testing::TestWithParam<SplitCase> {};
// Each case compares the whole argument list, so an extra empty argument or a lost one fails.
TEST_P(Split, LikeParamStr) { EXPECT_EQ(SplitParams<wchar_t>(GetParam().line), GetParam().args); }

// A quoted path keeps its inner blank and its backslashes; an empty or all-blank line yields no
// arguments at all, not one empty one.
INSTANTIATE_TEST_SUITE_P(Table, Split,
                         testing::Values(SplitCase{L"tree.exe", {L"tree.exe"}},
                                         SplitCase{L"tree.exe add", {L"tree.exe", L"add"}},
                                         SplitCase{L"\"C:\\Program Files\\Trees\\tree.exe\" add",
                                                   {L"C:\\Program Files\\Trees\\tree.exe", L"add"}},
                                         SplitCase{L"  tree.exe    add   ", {L"tree.exe", L"add"}},
                                         // control characters separate like blanks
                                         SplitCase{L"tree.exe\tadd", {L"tree.exe", L"add"}},
                                         SplitCase{L"tree.exe\x01"
                                                   L"add\x1f"
                                                   L"x",
                                                   {L"tree.exe", L"add", L"x"}},
                                         SplitCase{L"tree.exe\r\nadd", {L"tree.exe", L"add"}},
                                         // quotes group anywhere inside an argument and are dropped
                                         SplitCase{L"tree.exe \"a d\"d", {L"tree.exe", L"a dd"}},
                                         SplitCase{L"tree.exe a\"dd\"", {L"tree.exe", L"add"}},
                                         SplitCase{L"tree.exe \"add\"", {L"tree.exe", L"add"}},
                                         SplitCase{L"tree.exe \"\"", {L"tree.exe", L""}},
                                         // an unclosed quote runs to the end
                                         SplitCase{L"tree.exe \"add x", {L"tree.exe", L"add x"}},
                                         SplitCase{L"", {}}, SplitCase{L" \t ", {}}));

// Asking for an index past the last argument yields an empty string rather than failing, for both
// the wide and the narrow character type; index 1 is the first argument after the program name.
TEST(ParamOf, MissingArgumentsAreEmpty) {
    EXPECT_EQ(ParamOf<wchar_t>(L"tree.exe", 1), L"");
    EXPECT_EQ(ParamOf<wchar_t>(L"tree.exe a b", 2), L"b");
    EXPECT_EQ(ParamOf<char>("tree.exe a b", 5), "");
}

} // namespace
} // namespace plat
