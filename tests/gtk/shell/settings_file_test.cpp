/*
 * Tests how the tree's settings file is read and written. ReadSettingsFile turns a key file's
 * [Tree] group into StoredSettings plus warning lines, and WriteSettingsFile stores a
 * SettingsToSave back into the file. A global environment points XDG_CONFIG_HOME at a private
 * folder before GLib first reads it, and each SettingsFile fixture gets its own TempFolder and
 * path. The cases check parsed values and exact warnings, the defaults for a missing, broken or
 * unreadable file, that writes keep foreign keys and comments, errno text on failed writes, and
 * that concurrent writers never leave a torn or extra file.
 */
#include "shell/settings_file_gtk.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

#include "platform/error.h"
#include "tests/gtk/temp_folder.h"

namespace shell {

// Lets gtest print a Position as "(left, top)" in failure messages; it sits in namespace shell so
// gtest's lookup finds it.
void PrintTo(const Position& p, std::ostream* out) { *out << "(" << p.left << ", " << p.top << ")"; }

namespace {

using tree_test::ReadText;
using tree_test::TempFolder;
using tree_test::WriteText;

// GLib reads XDG_CONFIG_HOME once, at its first use; every test of this program sees this
// private folder instead of the user's own.
class ConfigHome : public ::testing::Environment {
public:
    // Runs once before any test; the final 1 replaces an inherited XDG_CONFIG_HOME.
    void SetUp() override {
        folder_ = std::make_unique<TempFolder>();
        setenv("XDG_CONFIG_HOME", folder_->Path().c_str(), 1);
    }
    void TearDown() override { folder_.reset(); }
    // Valid only between SetUp and TearDown, since folder_ is null outside them.
    static std::string Path() { return folder_->Path(); }

private:
    static inline std::unique_ptr<TempFolder> folder_;
};
// The namespace-scope initializer registers the environment before the tests run; gtest takes
// ownership of the new ConfigHome.
[[maybe_unused]] ::testing::Environment* const configHome =
    ::testing::AddGlobalTestEnvironment(new ConfigHome);

class SettingsFile : public ::testing::Test {
protected:
    TempFolder folder;
    // The file lives in the fixture's own folder, not the config home, so Read passes it
    // explicitly; folder is declared first, so it exists before path is computed from it.
    std::string path = folder / "glimmerlode/settings.ini";
    // Every warning about this file starts with the program name and then the path.
    std::string Prefix() const { return "glimmerlode: " + path + ": "; }

    // Creates the parent folders first, since a test may store before anything has made them.
    void Store(const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteText(path, text);
    }
    SettingsRead Read() const { return ReadSettingsFile("glimmerlode", path); }
};

// "<prefix><why>; using defaults" with some reason in between.
void ExpectFileWarning(const std::string& line, const std::string& prefix) {
    const std::string tail = "; using defaults";
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    ASSERT_GT(line.size(), prefix.size() + tail.size()) << line;
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
}

// The defaults; a file that is there but unreadable also leaves the place unknown (placed as
// on a first run, but not registered for log-on again).
void ExpectDefaults(const StoredSettings& values, bool unreadable = false) {
    EXPECT_EQ(values.onTop, std::nullopt);
    EXPECT_EQ(values.level, 1);
    EXPECT_EQ(values.position, std::nullopt);
    EXPECT_EQ(values.positionBad, unreadable);
}

TEST_F(SettingsFile, ValuesAndWarningsOfEachFile) {
    // A bad Left or Top ends its warning with this and sets positionBad, while a bad OnTop or
    // Level names the value used instead.
    const char* firstRun = "; using the first-run place";
    // An empty onTop means nothing usable was stored; position is set only when both Left and Top
    // are present and parse, and level 1 is the default for a missing or bad Level.
    struct Case {
        std::string text;
        std::optional<bool> onTop;
        int level;
        std::optional<Position> position;
        bool positionBad;
        std::vector<std::string> warnings; // after "<program>: <file>: "
    } cases[] = {
        {"", {}, 1, {}, false, {}},
        {"[Tree]\nOnTop=false\nLevel=7\nLeft=-120\nTop=2147483647\n",
         false,
         7,
         Position{-120, INT_MAX},
         false,
         {}},
        {"[Tree]\nOnTop=true\nLevel=0\nLeft=0\nTop=-2147483648\n", true, 0, Position{0, INT_MIN}, false, {}},
        {"# saved by hand\n[Tree]\nLevel=007\nLeft=-0\nTop=00\n", {}, 7, Position{0, 0}, false, {}},
        {"[Tree]\nLevel=9\nUnknown=whatever\n[Other]\nLeft=1\n", {}, 9, {}, false, {}},
        // one coordinate alone: placed as on a first run, without a word
        {"[Tree]\nLeft=300\n", {}, 1, {}, false, {}},
        {"[Tree]\nTop=300\n", {}, 1, {}, false, {}},
        // keys of another group are not ours
        {"[Other]\nOnTop=false\nLevel=5\nLeft=1\nTop=2\n", {}, 1, {}, false, {}},

        {"[Tree]\nLevel=12\n", {}, 1, {}, false, {"Level=12: not a level from 0 to 9; using 1"}},
        {"[Tree]\nLevel=10\n", {}, 1, {}, false, {"Level=10: not a level from 0 to 9; using 1"}},
        {"[Tree]\nLevel=-1\n", {}, 1, {}, false, {"Level=-1: not a level from 0 to 9; using 1"}},
        {"[Tree]\nLevel=99999999999\n",
         {},
         1,
         {},
         false,
         {"Level=99999999999: not a level from 0 to 9; using 1"}},
        {"[Tree]\nLevel=abc\n", {}, 1, {}, false, {"Level=abc: not a whole number; using 1"}},
        {"[Tree]\nLevel=3.0\n", {}, 1, {}, false, {"Level=3.0: not a whole number; using 1"}},
        {"[Tree]\nLevel=+3\n", {}, 1, {}, false, {"Level=+3: not a whole number; using 1"}},
        {"[Tree]\nLevel=0x5\n", {}, 1, {}, false, {"Level=0x5: not a whole number; using 1"}},
        {"[Tree]\nLevel=1 2\n", {}, 1, {}, false, {"Level=1 2: not a whole number; using 1"}},
        {"[Tree]\nLevel=-\n", {}, 1, {}, false, {"Level=-: not a whole number; using 1"}},
        {"[Tree]\nLevel=\n", {}, 1, {}, false, {"Level=: not a whole number; using 1"}},
        // GLib keeps blanks at the end of a value; they are trailing text
        {"[Tree]\nLevel=4 \n", {}, 1, {}, false, {"Level=4 : not a whole number; using 1"}},
        // bytes that are not UTF-8 are shown as replacement characters
        {"[Tree]\nLevel=\xff\n", {}, 1, {}, false, {"Level=\uFFFD: not a whole number; using 1"}},

        {"[Tree]\nOnTop=yes\n", {}, 1, {}, false, {"OnTop=yes: not true or false; using true"}},
        {"[Tree]\nOnTop=1\n", {}, 1, {}, false, {"OnTop=1: not true or false; using true"}},
        {"[Tree]\nOnTop=True\n", {}, 1, {}, false, {"OnTop=True: not true or false; using true"}},
        {"[Tree]\nOnTop=\n", {}, 1, {}, false, {"OnTop=: not true or false; using true"}},

        {"[Tree]\nLeft=12abc\nTop=5\n",
         {},
         1,
         {},
         true,
         {"Left=12abc: not a whole number" + std::string(firstRun)}},
        {"[Tree]\nLeft=10\nTop=2147483648\n",
         {},
         1,
         {},
         true,
         {"Top=2147483648: out of range" + std::string(firstRun)}},
        {"[Tree]\nLeft=-2147483649\nTop=0\n",
         {},
         1,
         {},
         true,
         {"Left=-2147483649: out of range" + std::string(firstRun)}},
        {"[Tree]\nLeft=99999999999999999999999\nTop=0\n",
         {},
         1,
         {},
         true,
         {"Left=99999999999999999999999: out of range" + std::string(firstRun)}},
        // 2^64 + 5: must not wrap round to 5
        {"[Tree]\nLeft=18446744073709551621\nTop=0\n",
         {},
         1,
         {},
         true,
         {"Left=18446744073709551621: out of range" + std::string(firstRun)}},
        // bad even when the other one is missing
        {"[Tree]\nTop=1e3\n", {}, 1, {}, true, {"Top=1e3: not a whole number" + std::string(firstRun)}},
        // one bad value spoils no other, and the lines come in a fixed order
        {"[Tree]\nTop=6\nLeft=5\nLevel=11\nOnTop=false\n",
         false,
         1,
         Position{5, 6},
         false,
         {"Level=11: not a level from 0 to 9; using 1"}},
        {"[Tree]\nTop=t\nLeft=l\nLevel=L\nOnTop=o\n",
         {},
         1,
         {},
         true,
         {"OnTop=o: not true or false; using true", "Level=L: not a whole number; using 1",
          "Left=l: not a whole number" + std::string(firstRun),
          "Top=t: not a whole number" + std::string(firstRun)}},
    };
    // One file is overwritten by each case, and SCOPED_TRACE labels a failure with the file's
    // text; the last two cases show that warnings come in the fixed order OnTop, Level, Left, Top
    // whatever the file order, and that 99999999999 counts as a number out of level range, not as
    // no number.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Store(c.text);
        SettingsRead read = Read();
        EXPECT_EQ(read.values.onTop, c.onTop);
        EXPECT_EQ(read.values.level, c.level);
        EXPECT_EQ(read.values.position, c.position);
        EXPECT_EQ(read.values.positionBad, c.positionBad);
        std::vector<std::string> expected;
        for (const std::string& tail : c.warnings)
            expected.push_back(Prefix() + tail);
        // Warnings must match exactly and in order, so an extra or missing line fails too.
        EXPECT_EQ(read.warnings, expected);
    }
}

// Unlike an unreadable file, a missing one leaves positionBad false, so the tree is placed and
// registered as on a first run.
TEST_F(SettingsFile, MissingFileGivesDefaultsWithoutAWord) {
    SettingsRead read = Read(); // not even the folder exists
    ExpectDefaults(read.values);
    EXPECT_TRUE(read.warnings.empty());
}

TEST_F(SettingsFile, FileThatIsNoKeyFileWarnsAndGivesDefaults) {
    const char* texts[] = {
        "\x01\x02\xff\xfe garbage",
        // good values before the fault are not taken either
        "[Tree]\nOnTop=false\nLevel=5\nLeft=10\nTop=20\nLevel 6\n",
        "Level=5\n",
        "[Tree\nLevel=5\n",
    };
    // Each text fails key-file parsing as a whole, so even the valid [Tree] values before the bad
    // line in the second text are dropped.
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Store(text);
        SettingsRead read = Read();
        ExpectDefaults(read.values, true);
        ASSERT_EQ(read.warnings.size(), 1u);
        ExpectFileWarning(read.warnings[0], Prefix());
    }
}

// A path through a regular file fails with ENOTDIR; a folder named settings.ini fails with a
// message GLib words itself, so only the frame of that warning is checked.
TEST_F(SettingsFile, FileThatCannotBeReadWarnsWithTheReason) {
    WriteText(folder / "blocker", "a file where a folder should be");
    std::filesystem::create_directories(folder / "taken/settings.ini");
    struct {
        std::string path;
        const char* reason; // nullptr: GLib's own words
    } cases[] = {
        {folder / "blocker/settings.ini", g_strerror(ENOTDIR)},
        {folder / "taken/settings.ini", nullptr},
    };
    for (const auto& c : cases) {
        // Another program name shows that the prefix uses the name passed in, not a fixed one.
        SettingsRead read = ReadSettingsFile("fernlight", c.path);
        ExpectDefaults(read.values, true);
        ASSERT_EQ(read.warnings.size(), 1u) << c.path;
        ExpectFileWarning(read.warnings[0], "fernlight: " + c.path + ": ");
        if (c.reason) {
            EXPECT_NE(read.warnings[0].find(c.reason), std::string::npos) << read.warnings[0];
        }
    }
}

// Round-trips the ends of each range: levels 0 and 9, INT_MIN and INT_MAX for both coordinates.
TEST_F(SettingsFile, WrittenValuesReadBack) {
    SettingsToSave cases[] = {
        {true, 1, 0, 0},
        {false, 0, INT_MIN, INT_MAX},
        {true, 9, -1, -32000},
        {false, 5, 2147483647, -2147483648},
    };
    for (const SettingsToSave& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.onTop << " " << c.level << " " << c.left << " " << c.top);
        WriteSettingsFile(path, c);
        SettingsRead read = Read();
        EXPECT_TRUE(read.warnings.empty());
        EXPECT_EQ(read.values.onTop, c.onTop);
        EXPECT_EQ(read.values.level, c.level);
        EXPECT_EQ(read.values.position, (Position{c.left, c.top}));
        EXPECT_FALSE(read.values.positionBad);
    }
}

TEST_F(SettingsFile, WriteKeepsOtherKeysGroupsAndComments) {
    Store(
        "# the trees of this program share this file\n"
        "\n"
        "[Window]\n"
        "# kept for the next version\n"
        "Shadow=soft\n"
        "Note[de]=Tannenbaum\n"
        "\n"
        "[Tree]\n"
        "# how see-through\n"
        "Level=12\n"
        "Left=nonsense\n"
        "Colour=green\n");
    // The bad Level=12 and Left=nonsense are replaced; the comment above Level stays attached to
    // its key, as the "# how see-through\nLevel=4\n" check requires.
    WriteSettingsFile(path, {false, 4, -70, 900});

    SettingsRead read = Read();
    EXPECT_TRUE(read.warnings.empty());
    EXPECT_EQ(read.values.onTop, false);
    EXPECT_EQ(read.values.level, 4);
    EXPECT_EQ(read.values.position, (Position{-70, 900}));

    std::string text = ReadText(path);
    for (const char* kept :
         {"# the trees of this program share this file\n", "# kept for the next version\n", "Shadow=soft\n",
          "Note[de]=Tannenbaum\n", "# how see-through\nLevel=4\n", "Colour=green\n"})
        EXPECT_NE(text.find(kept), std::string::npos) << "lost: " << kept << "\nfile:\n" << text;
}

TEST_F(SettingsFile, WriteCreatesMissingFolders) {
    std::string deep = folder / "a/b/glimmerlode/settings.ini";
    WriteSettingsFile(deep, {true, 3, 10, 20});
    SettingsRead read = ReadSettingsFile("glimmerlode", deep);
    EXPECT_TRUE(read.warnings.empty());
    EXPECT_EQ(read.values.level, 3);
    EXPECT_EQ(read.values.position, (Position{10, 20}));
}

TEST_F(SettingsFile, WriteReplacesAFileThatIsNoKeyFile) {
    // GLib keeps what it parsed before the faulty line; none of it may survive
    Store("[Window]\nShadow=soft\n[Tree]\nLevel=5\nthis line has no equals sign\n\x01\x02");
    // Since GLib keeps what it parsed before the faulty line, the write has to start from an empty
    // file; the checks for "Shadow" and "equals" show that nothing old survives.
    WriteSettingsFile(path, {false, 8, 1, 2});
    SettingsRead read = Read();
    EXPECT_TRUE(read.warnings.empty());
    EXPECT_EQ(read.values.onTop, false);
    EXPECT_EQ(read.values.level, 8);
    EXPECT_EQ(read.values.position, (Position{1, 2}));
    std::string text = ReadText(path);
    EXPECT_EQ(text.find("equals"), std::string::npos) << text;
    EXPECT_EQ(text.find("Shadow"), std::string::npos) << text;
}

// ENOTDIR comes back whether the blocking file is the direct parent or one level higher, and
// EISDIR when the target is itself a folder.
TEST_F(SettingsFile, FailedWriteThrowsTheSystemsReason) {
    WriteText(folder / "blocker", "a file where a folder should be");
    std::filesystem::create_directories(folder / "taken/settings.ini");
    struct {
        std::string path;
        int reason;
    } cases[] = {
        {folder / "blocker/glimmerlode/settings.ini", ENOTDIR},
        {folder / "blocker/settings.ini", ENOTDIR},
        {folder / "taken/settings.ini", EISDIR},
    };
    for (const auto& c : cases) {
        // The default text holds no errno message, so a call that throws nothing fails the check
        // below.
        std::string message = "(nothing thrown)";
        try {
            WriteSettingsFile(c.path, {});
        } catch (const plat::Error& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(g_strerror(c.reason)), std::string::npos) << c.path << ": " << message;
    }
}

// Twenty trees of one program save at once while another reads: every read sees a whole
// file, one writer's four values together, and the keys nobody of them knows survive.
TEST_F(SettingsFile, WritersAtOnceNeverTearTheFile) {
    Store("# shared\n[Window]\nShadow=soft\n");
    constexpr int kWriters = 20, kRounds = 10;
    std::atomic<int> running{kWriters};
    std::atomic<int> reads{0};
    std::mutex faultLock;
    std::string fault;
    // Writers and the reader all call this; the lock guards fault, and only the first fault is
    // kept.
    auto noteFault = [&](const std::string& what) {
        std::lock_guard lock(faultLock);
        if (fault.empty()) fault = what;
    };
    // Writer k stores onTop = k even, level k % 10, left k, top -7k (k = 3 gives false, 3, 3,
    // -21), so values mixed from two writers break at least one of these ties; with no position,
    // the file must still be the one from before the first save.
    auto consistent = [](const StoredSettings& v) {
        if (!v.position) return !v.onTop && v.level == 1; // the file before the first save
        int k = v.position->left;
        return v.position->top == -7 * k && v.level == k % 10 && v.onTop == (k % 2 == 0);
    };

    std::vector<std::thread> writers;
    for (int k = 0; k < kWriters; ++k)
        writers.emplace_back([&, k] {
            for (int round = 0; round < kRounds; ++round) {
                try {
                    WriteSettingsFile(path, {k % 2 == 0, k % 10, k, -7 * k});
                } catch (const plat::Error& e) {
                    noteFault(std::string("write: ") + e.what());
                }
            }
            // Counted down only after all rounds, so the reader's loop ends only once every writer
            // has finished.
            --running;
        });
    // Reads until the last writer is done, and at least once after.
    for (bool last = false; !last;) {
        // last is taken before the read, so at least one whole read happens after the final write.
        last = running == 0;
        SettingsRead read = Read();
        ++reads;
        if (!read.warnings.empty()) noteFault("read: " + read.warnings[0]);
        if (!consistent(read.values)) noteFault("mixed values, file:\n" + ReadText(path));
    }
    for (std::thread& t : writers)
        t.join();

    EXPECT_EQ(fault, "");
    EXPECT_GT(reads.load(), 0);
    std::string text = ReadText(path);
    EXPECT_NE(text.find("# shared\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Shadow=soft\n"), std::string::npos) << text;
    // no temporary file is left beside it
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        entries += entry.path().filename() == "settings.ini" ? 1 : 100;
    EXPECT_EQ(entries, 1);
}

TEST(SettingsPaths, UnderTheUsersConfigFolder) {
    // The expected paths are built from the folder ConfigHome put in XDG_CONFIG_HOME, which GLib
    // reports as the user's config folder.
    std::string home = ConfigHome::Path();
    EXPECT_EQ(SettingsFilePath("glimmerlode"), home + "/glimmerlode/settings.ini");
    EXPECT_EQ(SettingsFilePath("vudododoz"), home + "/vudododoz/settings.ini");
    EXPECT_EQ(AutostartFilePath("glimmerlode"), home + "/autostart/glimmerlode.desktop");
    EXPECT_EQ(AutostartFilePath("fernlight"), home + "/autostart/fernlight.desktop");
}

} // namespace
} // namespace shell
