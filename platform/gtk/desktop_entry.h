#pragma once
// The autostart entry of a tree: a desktop entry in the user's autostart folder that the
// session starts at log-on. Needs GLib alone.
#include <string>
#include <string_view>

namespace plat::desktop {

// The argument as it must stand in an Exec value: in double quotes when it holds a
// reserved character (blank, tab, newline, " ' \ > < ~ | & ; $ * ? # ( ) `), and inside the
// quotes a backslash before each " ` $ \ ; every % doubled. An empty argument is "".
// The key file's own string escaping comes on top when the value is written.
std::string QuoteExecArgument(std::string_view argument);

// Writes the entry (Type=Application, Name, Icon, Exec of the quoted executable,
// X-GNOME-Autostart-enabled=true), replacing any entry there, so that one the user had
// disabled is enabled again. Creates missing folders; the file is replaced in one step.
// The executable must be valid UTF-8, as every value of a desktop entry.
// Throws plat::Error with the system's reason.
void WriteAutostartEntry(const std::string& path, std::string_view name, std::string_view icon,
                         std::string_view executable);

// True when the entry exists, parses, has a [Desktop Entry] group and is not disabled
// there by Hidden=true or X-GNOME-Autostart-enabled=false.
bool AutostartEnabled(const std::string& path);

// Removes the entry. A missing entry is no error; any other failure throws plat::Error.
void RemoveAutostartEntry(const std::string& path);

} // namespace plat::desktop
