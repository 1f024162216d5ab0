#pragma once
// What tells the native Linux trees apart in the shell: the program's name (its settings
// folder, autostart entry and WM_CLASS name), its class (WM_CLASS class, the title of its
// error boxes) and the tags of its web links.
#include <string_view>

namespace shell {

struct TreeProfile {
    std::string_view Program;   // lower case: "glimmerlode"
    std::string_view ClassName; // "Glimmerlode"
    std::string_view AboutTag;
    std::string_view DownloadTag;
};

// Each program's own profile is generated from apps/trees.cmake, the one list of the trees.

} // namespace shell
