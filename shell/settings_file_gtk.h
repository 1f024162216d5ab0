#pragma once
// The settings of a tree on Linux: $XDG_CONFIG_HOME/<program>/settings.ini, group [Tree],
// keys OnTop, Level, Left and Top. Every tree of one program shares the file. Needs GLib
// alone.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/placement.h"

namespace shell {

struct StoredSettings {
    std::optional<bool> onTop;        // empty when missing or bad: the menu keeps its design mark
    int level = 1;                    // 0 ... 9; 1 when missing or bad
    std::optional<Position> position; // only when Left and Top are both present and both good
    bool positionBad =
        false; // Left or Top present but bad: placed as on a first run, not registered for log-on
};

struct SettingsRead {
    StoredSettings values;
    std::vector<std::string> warnings; // whole lines for stderr, without the newline
};

// Reads the file. A missing file gives the defaults and no warning. A bad value gives
// "<program>: <file>: <key>=<value>: <why>; using <default>", a file that cannot be read
// or parsed "<program>: <file>: <why>; using defaults". Values are whole decimal numbers
// (an optional minus sign, nothing else around the digits) within 32 bits, and OnTop is
// exactly true or false.
SettingsRead ReadSettingsFile(std::string_view program, const std::string& path);

struct SettingsToSave {
    bool onTop = true;
    int level = 1;
    int left = 0, top = 0;
};

// Sets the four keys in the file as it is at this moment and keeps its other keys, groups
// and comments; a file that cannot be parsed is replaced. Creates the folder; the file is
// replaced in one step, so that trees writing at once never tear it. Throws plat::Error
// with the system's reason.
void WriteSettingsFile(const std::string& path, const SettingsToSave& values);

// $XDG_CONFIG_HOME/<program>/settings.ini and $XDG_CONFIG_HOME/autostart/<program>.desktop.
std::string SettingsFilePath(std::string_view program);
std::string AutostartFilePath(std::string_view program);

} // namespace shell
