#pragma once
// What tells the trees apart in the shell: their registry key, start-up value and link tags.
#include <string_view>

namespace shell {

struct TreeProfile {
    std::wstring_view SettingsKey;  // under HKEY_CURRENT_USER
    std::wstring_view RunValueName; // under the per-user Run key
    std::string_view AboutTag;
    std::string_view DownloadTag;
};

// Each program's own profile is generated from apps/trees.cmake, the one list of the trees.

inline constexpr std::wstring_view kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

} // namespace shell
