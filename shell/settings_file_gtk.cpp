#include "shell/settings_file_gtk.h"

#include <glib.h>

#include <cerrno>
#include <cstdint>
#include <limits>

#include "platform/error.h"

namespace shell {
namespace {

constexpr const char* kGroup = "Tree";
constexpr const char* kFirstRunPlace = "the first-run place";

enum class Number { Good, NotWhole, OutOfRange };

// A whole decimal number within 32 bits: an optional minus sign and digits, nothing else.
Number ParseNumber(std::string_view text, int& out) {
    size_t at = 0;
    bool negative = !text.empty() && text[0] == '-';
    if (negative) at = 1;
    if (at == text.size()) return Number::NotWhole;
    // Up to 2^31 in magnitude; longer digit strings stop growing there, so nothing overflows.
    constexpr std::int64_t kLimit = std::int64_t(1) << 31;
    std::int64_t magnitude = 0;
    for (; at < text.size(); ++at) {
        char c = text[at];
        if (c < '0' || c > '9') return Number::NotWhole;
        if (magnitude <= kLimit) magnitude = magnitude * 10 + (c - '0');
    }
    std::int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return Number::OutOfRange;
    out = int(value);
    return Number::Good;
}

// The value exactly as the file holds it, without the key file's unescaping; empty when the
// key is missing.
std::optional<std::string> RawValue(GKeyFile* file, const char* key) {
    g_autofree char* value = g_key_file_get_value(file, kGroup, key, nullptr);
    if (!value) return std::nullopt;
    return std::string(value);
}

class Warnings {
public:
    Warnings(std::string_view program, const std::string& path, std::vector<std::string>& lines)
        : prefix_(std::string(program) + ": " + path + ": "), lines_(lines) {}

    void BadValue(const char* key, const std::string& value, const char* why, const char* fallback) {
        // Whatever bytes the file holds, the line on stderr stays valid UTF-8.
        g_autofree char* shown = g_utf8_make_valid(value.c_str(), gssize(value.size()));
        lines_.push_back(prefix_ + key + "=" + shown + ": " + why + "; using " + fallback);
    }

    void BadFile(const char* why) { lines_.push_back(prefix_ + why + "; using defaults"); }

private:
    std::string prefix_;
    std::vector<std::string>& lines_;
};

// Left or Top: the number, or empty when missing or bad (bad is set and a warning given).
std::optional<int> ReadCoordinate(GKeyFile* file, const char* key, Warnings& warnings, bool& bad) {
    std::optional<std::string> text = RawValue(file, key);
    if (!text) return std::nullopt;
    int value = 0;
    switch (ParseNumber(*text, value)) {
    case Number::Good: return value;
    case Number::NotWhole: warnings.BadValue(key, *text, "not a whole number", kFirstRunPlace); break;
    case Number::OutOfRange: warnings.BadValue(key, *text, "out of range", kFirstRunPlace); break;
    }
    bad = true;
    return std::nullopt;
}

void CreateFolderOf(const std::string& path) {
    g_autofree char* folder = g_path_get_dirname(path.c_str());
    if (g_mkdir_with_parents(folder, 0700) == 0) return;
    int error = errno;
    throw plat::Error(std::string("Failed to create folder \u201c") + folder +
                      "\u201d: " + g_strerror(error));
}

} // namespace

SettingsRead ReadSettingsFile(std::string_view program, const std::string& path) {
    SettingsRead out;
    Warnings warnings(program, path, out.warnings);
    g_autoptr(GKeyFile) file = g_key_file_new();
    g_autoptr(GError) error = nullptr;
    if (!g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, &error)) {
        // Nothing saved yet: a first run.
        if (g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) return out;
        warnings.BadFile(error->message);
        // Saved, but unreadable: where the tree stood is as unknown as a bad Left or Top, and
        // so is whether the user had turned its autostart off.
        out.values.positionBad = true;
        return out;
    }

    StoredSettings& values = out.values;
    if (std::optional<std::string> text = RawValue(file, "OnTop")) {
        if (*text == "true")
            values.onTop = true;
        else if (*text == "false")
            values.onTop = false;
        else
            warnings.BadValue("OnTop", *text, "not true or false", "true");
    }

    if (std::optional<std::string> text = RawValue(file, "Level")) {
        int level = 0;
        Number number = ParseNumber(*text, level);
        if (number == Number::NotWhole)
            warnings.BadValue("Level", *text, "not a whole number", "1");
        else if (number == Number::OutOfRange || level < 0 || level > 9)
            warnings.BadValue("Level", *text, "not a level from 0 to 9", "1");
        else
            values.level = level;
    }

    // One coordinate missing alone is a first run's placement, not an error.
    std::optional<int> left = ReadCoordinate(file, "Left", warnings, values.positionBad);
    std::optional<int> top = ReadCoordinate(file, "Top", warnings, values.positionBad);
    if (left && top) values.position = Position{*left, *top};
    return out;
}

void WriteSettingsFile(const std::string& path, const SettingsToSave& values) {
    CreateFolderOf(path);

    // Read again now: another tree of this program may have written since this one started.
    // Translations are kept too, or keys with a locale other than ours would be lost.
    g_autoptr(GKeyFile) file = g_key_file_new();
    if (!g_key_file_load_from_file(file, path.c_str(),
                                   GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS),
                                   nullptr)) {
        // A failed load may leave what it parsed before the fault; start from nothing.
        g_key_file_unref(file);
        file = g_key_file_new();
    }
    g_key_file_set_boolean(file, kGroup, "OnTop", values.onTop);
    g_key_file_set_integer(file, kGroup, "Level", values.level);
    g_key_file_set_integer(file, kGroup, "Left", values.left);
    g_key_file_set_integer(file, kGroup, "Top", values.top);

    // A temporary file of its own beside the target, then a rename over it.
    g_autoptr(GError) error = nullptr;
    if (!g_key_file_save_to_file(file, path.c_str(), &error)) throw plat::Error(error->message);
}

std::string SettingsFilePath(std::string_view program) {
    g_autofree char* path =
        g_build_filename(g_get_user_config_dir(), std::string(program).c_str(), "settings.ini", nullptr);
    return path;
}

std::string AutostartFilePath(std::string_view program) {
    std::string name = std::string(program) + ".desktop";
    g_autofree char* path = g_build_filename(g_get_user_config_dir(), "autostart", name.c_str(), nullptr);
    return path;
}

} // namespace shell
