/*
 * Checks the autostart helpers by reading back the files they write. GLib's key-file parser
 * confirms the keys. The raw text pins the quoting. The Exec value is split two ways: SplitExec
 * follows the Desktop Entry quoting rules strictly, and LaunchArguments does what GLib's launcher
 * does. Both must give back the single original path. AutostartEnabled is probed against hand-made
 * files, including a missing file and a folder in its place. Write and remove failures are matched
 * against the system's error text, which ErrorOf collects from the thrown plat::Error.
 */
#include "platform/gtk/desktop_entry.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "tests/gtk/temp_folder.h"

namespace plat::desktop {
namespace {

using tree_test::ReadText;
using tree_test::TempFolder;
using tree_test::WriteText;

// Splits an Exec value, after the key file's own unescaping, into arguments by the Desktop
// Entry rules: blanks separate arguments; a quoted argument loses its quotes and the
// backslash before " ` $ \ ; %% stands for %. Empty when the value breaks the rules (a
// reserved character outside quotes, an unescaped " ` $ \ inside, a field code, an
// unclosed quote), so that a quoting fault shows as a failure, not as a changed path.
std::optional<std::vector<std::string>> SplitExec(std::string_view value) {
    // Only characters outside quotes are checked against this set. A raw space never gets there,
    // because the unquoted-space branch ends the argument first. An unquoted tab or newline does
    // get there, and it rejects the whole value.
    const std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::vector<std::string> arguments;
    size_t at = 0;
    while (at < value.size()) {
        // Only a plain space separates arguments. A leading tab starts an argument and then fails
        // the reserved check.
        if (value[at] == ' ') {
            ++at;
            continue;
        }
        std::string argument;
        // An argument counts as quoted only when its first character is a quote. A quote later in
        // an unquoted argument is a reserved character, so the value is rejected.
        bool quoted = value[at] == '"';
        if (quoted) ++at;
        for (;;) {
            // Running out of input while quoted means the closing quote never came.
            if (at == value.size()) {
                if (quoted) return std::nullopt;
                break;
            }
            char c = value[at++];
            if (quoted && c == '"') {
                // A closing quote must be followed by the end or by a space. For example, "a"b is
                // rejected because b follows at once.
                if (at < value.size() && value[at] != ' ') return std::nullopt;
                break;
            }
            if (!quoted && c == ' ') break;
            // Every % must be doubled. The branch keeps c as '%' and skips the second one, so
            // 100%% becomes 100%, while a lone %f is a field code and rejects the value.
            if (c == '%') {
                if (at == value.size() || value[at] != '%') return std::nullopt;
                ++at;
            } else if (quoted && c == '\\') {
                if (at == value.size() ||
                    std::string_view("\"`$\\").find(value[at]) == std::string_view::npos)
                    return std::nullopt;
                c = value[at++];
            } else if (quoted ? (c == '`' || c == '$') : reserved.find(c) != std::string_view::npos) {
                return std::nullopt;
            }
            argument += c;
        }
        // A quoted pair with nothing between still pushes an argument, the empty string.
        arguments.push_back(argument);
    }
    // An empty or all-space value gives an empty list, not nullopt.
    return arguments;
}

// What GLib's own launcher does with an Exec value: field codes first (%% becomes %), then
// the shell's word splitting and unquoting.
std::optional<std::vector<std::string>> LaunchArguments(std::string_view value) {
    // Collapses each %% to % and copies every other %, so a %f is passed on to the shell parser
    // unchanged. Example: a%%b becomes a%b.
    std::string expanded;
    for (size_t n = 0; n < value.size(); ++n) {
        expanded += value[n];
        if (value[n] == '%' && n + 1 < value.size() && value[n + 1] == '%') ++n;
    }
    int count = 0;
    char** argv = nullptr;
    // g_shell_parse_argv fails on empty or blank-only text and on unbalanced quotes. Its backslash
    // and single-quote rules differ from SplitExec's, so a path passes only when the writer's
    // quoting satisfies both readers.
    if (!g_shell_parse_argv(expanded.c_str(), &count, &argv, nullptr)) return std::nullopt;
    // The strings are copied into the vector before g_strfreev releases argv.
    std::vector<std::string> arguments(argv, argv + count);
    g_strfreev(argv);
    return arguments;
}

// Returns Exec after the key file's own unescaping. "<unreadable>" stands both for a file that
// will not load and for one without an Exec key. No tested path can equal that marker.
std::string ExecValue(const std::string& path) {
    GKeyFile* file = g_key_file_new();
    std::string out = "<unreadable>";
    if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        if (char* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr)) {
            out = exec;
            g_free(exec);
        }
    }
    g_key_file_free(file);
    return out;
}

std::string ExecLine(const std::string& text) {
    // The search includes the leading newline, so an Exec key on the very first line is not found.
    // The group header always comes first in these files. Only the first match is used.
    size_t at = text.find("\nExec=");
    if (at == std::string::npos) return "<no Exec line>";
    size_t end = text.find('\n', at + 1);
    // Cuts out the line without its newline. For "[Desktop Entry]\nExec=/a\nIcon=x" the result is
    // "Exec=/a". With no later newline, the rest of the text is taken.
    return text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// The message of the plat::Error that call throws; empty when it throws none.
template <class Call>
std::string ErrorOf(Call call) {
    // Only plat::Error is caught. Any other exception escapes and fails the test. The prefix keeps
    // the result non-empty even if what() is empty, so "thrown" and "not thrown" never look alike.
    try {
        call();
    } catch (const plat::Error& e) {
        return std::string("plat::Error: ") + e.what();
    }
    return "";
}

TEST(AutostartEntry, ExecGivesBackTheExactPath) {
    const char* paths[] = {
        "/usr/bin/fernlight",
        "/opt/my trees/glimmerlode",
        "/home/u/it's mine/quorrisk",
        "/home/u/a\\b/vudododoz",
        "/home/u/trailing\\",
        "/home/u/\\\\server/x",
        "/home/u/$HOME/fernlight",
        "/home/u/`id`/fernlight",
        "/home/u/say \"hi\"/fernlight",
        "/home/u/100%/fernlight",
        "/home/u/%f %%u/fernlight",
        "/home/u/a b/50%",
        "/home/u/Tannenb\u00e4ume \u2744/glimmerlode",
        "/home/u/tab\there/x",
        "/home/u/new\nline/x",
        "/home/u/ lead and trail /x ",
        "/home/u/~/a;b|c&d<e>f*g?h#i(j)k=l/x",
        "relative/path",
    };
    TempFolder folder;
    std::string entry = folder / "autostart/glimmerlode.desktop";
    // The same entry file is overwritten for each path. Every path must come back through both
    // readers as exactly one argument.
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        WriteAutostartEntry(entry, "Glimmerlode", "glimmerlode", path);
        std::string exec = ExecValue(entry);
        // A rejected value is nullopt, which never equals a vector, so the test fails with the
        // Exec value shown.
        EXPECT_EQ(SplitExec(exec), std::vector<std::string>{path}) << "Exec=" << exec;
        EXPECT_EQ(LaunchArguments(exec), std::vector<std::string>{path}) << "Exec=" << exec;
    }
}

TEST(AutostartEntry, ExecLineAsTheFileShowsIt) {
    struct {
        const char* executable;
        const char* line;
    } cases[] = {
        {"/usr/games/fernlight", "Exec=/usr/games/fernlight"},
        {"/opt/my trees/glimmerlode", "Exec=\"/opt/my trees/glimmerlode\""},
        // quoting doubles the backslash, the key file doubles both again
        {"/opt/a\\b/quorrisk", "Exec=\"/opt/a\\\\\\\\b/quorrisk\""},
        {"/opt/100%/vudododoz", "Exec=/opt/100%%/vudododoz"},
        {"/opt/$x `y`/fernlight", "Exec=\"/opt/\\\\$x \\\\`y\\\\`/fernlight\""},
        {"/opt/\"q\"/fernlight", "Exec=\"/opt/\\\\\"q\\\\\"/fernlight\""},
    };
    TempFolder folder;
    std::string entry = folder / "fernlight.desktop";
    // Each case writes and then reads the raw text, so the writer's quoting is seen before the key
    // file unescapes it. A plain path stays bare, a space forces quotes, and a % is doubled
    // without quotes.
    for (auto c : cases) {
        WriteAutostartEntry(entry, "Fernlight", "fernlight", c.executable);
        EXPECT_EQ(ExecLine(ReadText(entry)), c.line) << c.executable;
    }
}

TEST(AutostartEntry, EmptyArgumentStaysAnArgument) {
    // A bare empty string would produce no argument at all. The quoted pair makes SplitExec close
    // the quote at once and push one empty argument.
    EXPECT_EQ(QuoteExecArgument(""), "\"\"");
    EXPECT_EQ(SplitExec(QuoteExecArgument("")), std::vector<std::string>{""});
}

TEST(AutostartEntry, WritesAnEnabledApplicationEntryIntoNewFolders) {
    TempFolder folder;
    std::string entry = folder / "config/autostart/quorrisk.desktop";
    // The parent folders do not exist yet, so the write has to create them.
    WriteAutostartEntry(entry, "Quorrisk \u2603", "quorrisk", "/usr/games/quorrisk");

    GKeyFile* file = g_key_file_new();
    GError* error = nullptr;
    ASSERT_TRUE(g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, &error))
        << (error ? error->message : "");
    // "<missing>" marks an absent key. g_free accepts the null it then receives.
    auto text = [&](const char* key) {
        char* value = g_key_file_get_string(file, "Desktop Entry", key, nullptr);
        std::string out = value ? value : "<missing>";
        g_free(value);
        return out;
    };
    EXPECT_EQ(text("Type"), "Application");
    EXPECT_EQ(text("Name"), "Quorrisk \u2603");
    EXPECT_EQ(text("Icon"), "quorrisk");
    EXPECT_EQ(text("Exec"), "/usr/games/quorrisk");
    EXPECT_EQ(text("X-GNOME-Autostart-enabled"), "true");
    // An enabled entry is expected to carry no Hidden key at all, not Hidden=false.
    EXPECT_EQ(text("Hidden"), "<missing>");
    g_key_file_free(file);
    EXPECT_TRUE(AutostartEnabled(entry));
}

TEST(AutostartEntry, WritingEnablesAnEntryTheSessionHadDisabled) {
    const char* disabled[] = {
        "[Desktop Entry]\nType=Application\nExec=/old/vudododoz\nHidden=true\n",
        "[Desktop Entry]\nType=Application\nExec=/old/vudododoz\nX-GNOME-Autostart-enabled=false\n",
    };
    TempFolder folder;
    std::string entry = folder / "vudododoz.desktop";
    for (const char* old : disabled) {
        WriteText(entry, old);
        // This confirms the old file really reads as disabled, so the later pass proves the write
        // cleared whichever key disabled it.
        ASSERT_FALSE(AutostartEnabled(entry)) << old;
        WriteAutostartEntry(entry, "Vudododoz", "vudododoz", "/new/vudododoz");
        EXPECT_TRUE(AutostartEnabled(entry)) << old;
        // The old Exec must be replaced, not kept.
        EXPECT_EQ(ExecValue(entry), "/new/vudododoz");
    }
}

TEST(AutostartEntry, EnabledOnlyWhenPresentParsedAndNotDisabled) {
    struct {
        const char* text; // nullptr: no file
        bool enabled;
    } cases[] = {
        {nullptr, false},
        {"", false},
        {"\x01\x02\xff\xfe garbage", false},
        {"[Desktop Entry]\nExec /usr/bin/fernlight\n", false},
        {"[Other]\nExec=/usr/bin/fernlight\n", false},
        {"[Desktop Entry]\nExec=/usr/bin/fernlight\n", true},
        {"[Desktop Entry]\nHidden=true\n", false},
        {"[Desktop Entry]\nHidden=false\n", true},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
        {"[Desktop Entry]\nHidden=false\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nHidden=true\nX-GNOME-Autostart-enabled=true\n", false},
        // the keys count only in their own group; a value that is no boolean decides nothing
        {"[Desktop Entry]\nExec=x\n[Desktop Action quit]\nHidden=true\n", true},
        {"[Desktop Entry]\nHidden=maybe\n", true},
    };
    TempFolder folder;
    std::string entry = folder / "fernlight.desktop";
    for (auto c : cases) {
        // The file is deleted before each case, so the null case truly has no file. Deleting a
        // path that is already gone returns false and does not throw.
        std::filesystem::remove(entry);
        if (c.text) WriteText(entry, c.text);
        EXPECT_EQ(AutostartEnabled(entry), c.enabled) << (c.text ? c.text : "(no file)");
    }
    // a folder where the file should be
    std::filesystem::remove(entry);
    // A directory sitting at the entry's path must read as not enabled.
    std::filesystem::create_directory(entry);
    EXPECT_FALSE(AutostartEnabled(entry));
}

TEST(AutostartEntry, FailedWriteThrowsTheSystemsReason) {
    TempFolder folder;
    // With a plain file named blocker, any path through it fails with ENOTDIR. That covers both
    // creating a folder under it and writing a file directly inside it.
    WriteText(folder / "blocker", "a file where a folder should be");
    // A directory at the entry's own path makes writing there fail with EISDIR.
    std::filesystem::create_directories(folder / "taken/fernlight.desktop");
    struct {
        std::string path;
        int reason;
    } cases[] = {
        {folder / "blocker/autostart/fernlight.desktop", ENOTDIR},
        {folder / "blocker/fernlight.desktop", ENOTDIR},
        {folder / "taken/fernlight.desktop", EISDIR},
    };
    for (const auto& c : cases) {
        std::string message = ErrorOf([&] { WriteAutostartEntry(c.path, "Fernlight", "fernlight", "/x"); });
        // Only the system's text for the errno is looked for, so the message may wrap it in any
        // words.
        EXPECT_NE(message.find(g_strerror(c.reason)), std::string::npos) << c.path << ": " << message;
    }
}

TEST(AutostartEntry, ExecutableThatIsNotUtf8IsRefused) {
    TempFolder folder;
    std::string entry = folder / "fernlight.desktop";
    EXPECT_NE(
        ErrorOf([&] { WriteAutostartEntry(entry, "Fernlight", "fernlight", "/opt/caf\xe9/fernlight"); }), "");
    // The refusal must come before anything is written: no file, not even a partial one.
    EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST(AutostartEntry, RemoveDeletesTheEntryAndAcceptsAMissingOne) {
    TempFolder folder;
    std::string entry = folder / "autostart/glimmerlode.desktop";
    WriteAutostartEntry(entry, "Glimmerlode", "glimmerlode", "/usr/bin/glimmerlode");
    RemoveAutostartEntry(entry);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(AutostartEnabled(entry));
    // gone already, and its folder too
    EXPECT_EQ(ErrorOf([&] { RemoveAutostartEntry(entry); }), "");
    EXPECT_EQ(ErrorOf([&] { RemoveAutostartEntry(folder / "nowhere/glimmerlode.desktop"); }), "");
}

TEST(AutostartEntry, FailedRemoveThrowsTheSystemsReason) {
    TempFolder folder;
    WriteText(folder / "blocker", "a file where a folder should be");
    // A directory at the entry path must make removal fail with EISDIR rather than be taken as
    // "already gone".
    std::filesystem::create_directories(folder / "taken/glimmerlode.desktop");
    struct {
        std::string path;
        int reason;
    } cases[] = {
        {folder / "blocker/glimmerlode.desktop", ENOTDIR},
        {folder / "taken/glimmerlode.desktop", EISDIR},
    };
    for (const auto& c : cases) {
        std::string message = ErrorOf([&] { RemoveAutostartEntry(c.path); });
        EXPECT_NE(message.find(g_strerror(c.reason)), std::string::npos) << c.path << ": " << message;
    }
}

} // namespace
} // namespace plat::desktop
