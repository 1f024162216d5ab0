#include "platform/gtk/desktop_entry.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <optional>

#include "platform/error.h"

namespace plat::desktop {
namespace {

constexpr const char* kGroup = G_KEY_FILE_DESKTOP_GROUP;
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

std::string SystemFailure(const char* what, const std::string& path, int error) {
    return std::string(what) + " \u201c" + path + "\u201d: " + g_strerror(error);
}

// The key's value in [Desktop Entry]; empty when the key is missing or not a boolean,
// which then decides nothing.
std::optional<bool> Boolean(GKeyFile* file, const char* key) {
    g_autoptr(GError) error = nullptr;
    gboolean value = g_key_file_get_boolean(file, kGroup, key, &error);
    if (error) return std::nullopt;
    return value != FALSE;
}

} // namespace

std::string QuoteExecArgument(std::string_view argument) {
    bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
    std::string out;
    out.reserve(argument.size() + 8);
    if (quote) out += '"';
    for (char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        // A single % would start a field code that the launcher replaces.
        if (c == '%') out += '%';
        out += c;
    }
    if (quote) out += '"';
    return out;
}

void WriteAutostartEntry(const std::string& path, std::string_view name, std::string_view icon,
                         std::string_view executable) {
    if (!g_utf8_validate(executable.data(), gssize(executable.size()), nullptr))
        throw Error("The program path is not valid UTF-8, which an autostart entry requires: " +
                    std::string(executable));

    g_autofree char* folder = g_path_get_dirname(path.c_str());
    if (g_mkdir_with_parents(folder, 0700) != 0) {
        int error = errno;
        throw Error(SystemFailure("Failed to create folder", folder, error));
    }

    // A fresh entry rather than an edit of the old one: keys the user's session added to
    // disable it (Hidden, X-GNOME-Autostart-enabled=false) must not survive.
    g_autoptr(GKeyFile) file = g_key_file_new();
    g_key_file_set_string(file, kGroup, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
    g_key_file_set_string(file, kGroup, G_KEY_FILE_DESKTOP_KEY_NAME, std::string(name).c_str());
    g_key_file_set_string(file, kGroup, G_KEY_FILE_DESKTOP_KEY_ICON, std::string(icon).c_str());
    g_key_file_set_string(file, kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC, QuoteExecArgument(executable).c_str());
    g_key_file_set_boolean(file, kGroup, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
    g_key_file_set_boolean(file, kGroup, "X-GNOME-Autostart-enabled", TRUE);

    // Written to a temporary file beside it, then renamed over the old entry.
    g_autoptr(GError) error = nullptr;
    if (!g_key_file_save_to_file(file, path.c_str(), &error)) throw Error(error->message);
}

bool AutostartEnabled(const std::string& path) {
    g_autoptr(GKeyFile) file = g_key_file_new();
    if (!g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) return false;
    if (!g_key_file_has_group(file, kGroup)) return false;
    return Boolean(file, G_KEY_FILE_DESKTOP_KEY_HIDDEN) != true &&
           Boolean(file, "X-GNOME-Autostart-enabled") != false;
}

void RemoveAutostartEntry(const std::string& path) {
    if (g_unlink(path.c_str()) == 0) return;
    int error = errno;
    if (error == ENOENT) return;
    throw Error(SystemFailure("Failed to remove file", path, error));
}

} // namespace plat::desktop
