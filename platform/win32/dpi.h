#pragma once
// Display scale: the DPI the system reports for a window, and the picture sets a program
// carries as resources for other scales than 100 %.
#include <windows.h>

#include <string>
#include <vector>

namespace plat {

// The DPI of the monitor the window is on, as the system tells it to a program that is
// aware of each monitor's scale; the system-wide DPI where the system knows no DPI per
// window (before Windows 10). 96 if neither can be read.
UINT WindowDpi(HWND window);

// The scales of one picture set in the executable: 100 for the base set, and n for every
// RCDATA resource named `prefix` followed by the number n (such as "GIF150"). Sorted.
std::vector<int> ResourceScales(const std::wstring& prefix, HMODULE module = nullptr);

// The name of the set's resource at a scale: `prefix` followed by the number.
std::wstring ScaledResourceName(const std::wstring& prefix, int scale);

// The font of status texts and tool tips at a DPI, as the system's metrics for that DPI
// give it; the system's metrics scaled from the system DPI where the system has no
// metrics per DPI.
LOGFONTW StatusFontForDpi(UINT dpi);

} // namespace plat
