/*
 * Reads display scale from the system. WindowDpi uses GetDpiForWindow where user32 exports it,
 * else the screen's pixels per inch. ResourceScales enumerates RCDATA names through AddScale,
 * which parses the number after the prefix into a list that starts with 100, then sorts it.
 * StatusFontForDpi asks for per-DPI metrics where the system has them. Otherwise it scales the
 * system status font.
 */
#include "platform/win32/dpi.h"

#include <algorithm>
#include <cwctype>

#include "platform/win32/handles.h"
#include "platform/win32/system_library.h"

namespace plat {

namespace {

UINT SystemDpi() {
    plat::WindowDC screen(nullptr);
    const int dpi = screen.get() ? ::GetDeviceCaps(screen.get(), LOGPIXELSX) : 0;
    // A missing screen DC or a zero answer gives 96.
    return dpi > 0 ? UINT(dpi) : 96;
}

} // namespace

UINT WindowDpi(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    // Looked up once, on the first call; it stays null where the function is missing.
    static const auto getDpiForWindow = SystemFunctionAs<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
    if (getDpiForWindow && window)
        if (UINT dpi = getDpiForWindow(window); dpi > 0) return dpi;
    return SystemDpi();
}

namespace {

struct ScaleSearch {
    const std::wstring& prefix;
    std::vector<int> scales{100};
};

BOOL CALLBACK AddScale(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR data) {
    auto& s = *reinterpret_cast<ScaleSearch*>(data);
    // Resources with numeric IDs have no name to match; returning TRUE keeps the enumeration
    // going.
    if (IS_INTRESOURCE(name)) return TRUE;
    const std::wstring text(name);
    // The prefix, then one to four digits.
    if (text.size() <= s.prefix.size() || text.size() > s.prefix.size() + 4 ||
        text.compare(0, s.prefix.size(), s.prefix) != 0)
        return TRUE;
    int scale = 0;
    for (size_t i = s.prefix.size(); i < text.size(); ++i) {
        if (!std::iswdigit(text[i])) return TRUE;
        // "GIF0150" with prefix "GIF" gives 150; "GIF0" gives 0, which is dropped below.
        scale = scale * 10 + (text[i] - L'0');
    }
    // Zero and repeats are dropped; 100 is already present, so "GIF100" adds nothing.
    if (scale > 0 && std::find(s.scales.begin(), s.scales.end(), scale) == s.scales.end())
        s.scales.push_back(scale);
    return TRUE;
}

} // namespace

std::vector<int> ResourceScales(const std::wstring& prefix, HMODULE module) {
    ScaleSearch search{prefix};
    ::EnumResourceNamesW(module, reinterpret_cast<LPCWSTR>(RT_RCDATA), AddScale,
                         reinterpret_cast<LONG_PTR>(&search));
    std::sort(search.scales.begin(), search.scales.end());
    return search.scales;
}

std::wstring ScaledResourceName(const std::wstring& prefix, int scale) {
    return prefix + std::to_wstring(scale);
}

LOGFONTW StatusFontForDpi(UINT dpi) {
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof ncm;
    using ForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static const auto forDpi = SystemFunctionAs<ForDpiFn>(L"user32.dll", "SystemParametersInfoForDpi");
    if (forDpi && forDpi(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0, dpi)) return ncm.lfStatusFont;
    if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) {
        LOGFONTW none{};
        return none;
    }
    const UINT system = SystemDpi();
    // An lfHeight of -12 at system 96 becomes MulDiv(-12, 144, 96) = -18 for 144 DPI.
    if (dpi != system && system > 0)
        ncm.lfStatusFont.lfHeight = ::MulDiv(ncm.lfStatusFont.lfHeight, int(dpi), int(system));
    return ncm.lfStatusFont;
}

} // namespace plat
