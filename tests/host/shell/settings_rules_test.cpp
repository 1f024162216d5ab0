/*
 * Checks the shell's settings rules against fixed cases. StoredLevel reads a stored 32-bit value's
 * low eight bits as a level from 0 to 9, or -1 otherwise. LevelToSave prefers the highest marked
 * level, then the level applied now, then 1. LinkAddress and ExtraTreeCommandLine build an address
 * and a command line.
 */
#include "shell/settings_rules.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(StoredLevel, LowEightBitsSelectOnlyZeroToNine) {
    // 265 is 0x109, so its low byte 9 gives level 9, while 0xFFFFFFFF has low byte 255, out of
    // range, so -1.
    struct {
        std::uint32_t stored;
        int level;
    } cases[] = {{0, 0},   {1, 1},   {9, 9},           {10, -1},         {255, -1},
                 {256, 0}, {265, 9}, {0xFFFFFF05u, 5}, {0xFFFFFFFFu, -1}};
    for (auto c : cases)
        EXPECT_EQ(StoredLevel(c.stored), c.level) << c.stored;
}

TEST(LevelToSave, HighestMarkedLevelWins) {
    std::array<bool, kLevels> marked{};
    marked[3] = true;
    EXPECT_EQ(LevelToSave(marked, 7), 3);
    // Adding a mark at 8 beside 3 moves the answer up, so the highest mark wins rather than the
    // first.
    marked[8] = true;
    EXPECT_EQ(LevelToSave(marked, 7), 8);
}

TEST(LevelToSave, NoneMarkedWritesTheLevelAppliedNow) {
    std::array<bool, kLevels> none{};
    EXPECT_EQ(LevelToSave(none, 0), 0);
    EXPECT_EQ(LevelToSave(none, 6), 6);
    EXPECT_EQ(LevelToSave(none, 9), 9);
    // nothing applied and nothing marked: the default level
    EXPECT_EQ(LevelToSave(none, -1), 1);
}

TEST(LinkAddress, PathAndQueryAfterTheBase) {
    EXPECT_EQ(LinkAddress("https://trees.example", "png"), "https://trees.example/tockwise.html?q=png");
    // A trailing slash on the base still gives a single slash before the page name.
    EXPECT_EQ(LinkAddress("https://trees.example/", "quorr1"),
              "https://trees.example/tockwise.html?q=quorr1");
    EXPECT_EQ(LinkAddress("http://127.0.0.1:8080/site", "ambr2"),
              "http://127.0.0.1:8080/site/tockwise.html?q=ambr2");
}

TEST(ExtraTreeCommandLine, QuotedPathThenAdd) {
    // The whole path is quoted because it contains a space.
    EXPECT_EQ(ExtraTreeCommandLine(L"C:\\My Trees\\Fernlight.exe"), L"\"C:\\My Trees\\Fernlight.exe\" add");
}

} // namespace
} // namespace shell
