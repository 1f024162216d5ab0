// The windows a tree is made of, and nothing else: the floor that says how much of a tree's
// start-up its window structure costs before any of its own work. A hidden owner window with
// a caption (the one that carries a taskbar button), a layered popup of the tree's size owned
// by it, optionally a child view covering the popup and an outline region from a mask
// picture; the popup is placed, made topmost, given the desktop as its owner and shown.
//
// usage: window_structure.exe WIDTH HEIGHT [--alpha A] [--per-pixel] [--view] [--shadow]
//                             [--mask PATH]
//   --alpha A     one alpha for the whole popup (the animated trees); --per-pixel instead
//                 gives it one premultiplied picture of its size through UpdateLayeredWindow
//                 (the still tree)
//   --view        a child window covering the popup, painted on exposure
//   --shadow      the popup's class asks for a drop shadow
//   --mask PATH   the outline region, from a bitmap whose white pixels lie outside
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "floor_pictures.h"

namespace {

using floors::MaskRegion;
using floors::TopDown32;

LRESULT CALLBACK PopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK ViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A premultiplied picture of the popup's size (a disc), given to the layer at its place.
void UpdateLayer(HWND popup, int x, int y, int width, int height) {
    HDC screen = GetDC(nullptr);
    BITMAPINFO bi = TopDown32(width, height);
    void* bits = nullptr;
    HBITMAP picture = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (picture) {
        auto* px = static_cast<std::uint32_t*>(bits);
        const long rx = width / 2, ry = height / 2;
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col) {
                const long dx = col - rx, dy = row - ry;
                const bool inside = dx * dx * ry * ry + dy * dy * rx * rx <= rx * rx * ry * ry;
                px[std::size_t(row) * width + col] = inside ? 0xFF185C30u : 0u;
            }
        HDC memory = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(memory, picture);
        POINT at{x, y}, origin{0, 0};
        SIZE size{width, height};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        UpdateLayeredWindow(popup, screen, &at, &size, memory, &origin, 0, &blend, ULW_ALPHA);
        SelectObject(memory, old);
        DeleteDC(memory);
        DeleteObject(picture);
    }
    ReleaseDC(nullptr, screen);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // The narrow arguments: a wide command line would need shell32, which a floor must not load.
    const int argc = __argc;
    char** argv = __argv;
    std::vector<int> numbers;
    const char* mask = nullptr;
    int alpha = 230;
    bool perPixel = false, view = false, shadow = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--mask") && i + 1 < argc)
            mask = argv[++i];
        else if (!std::strcmp(argv[i], "--alpha") && i + 1 < argc)
            alpha = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--per-pixel"))
            perPixel = true;
        else if (!std::strcmp(argv[i], "--view"))
            view = true;
        else if (!std::strcmp(argv[i], "--shadow"))
            shadow = true;
        else
            numbers.push_back(std::atoi(argv[i]));
    }
    const int width = numbers.size() >= 2 ? numbers[0] : 190;
    const int height = numbers.size() >= 2 ? numbers[1] : 225;

    WNDCLASSW wc{};
    wc.lpfnWndProc = PopupProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = L"StructureOwner";
    RegisterClassW(&wc);
    const int cx = GetSystemMetrics(SM_CXSCREEN) / 2, cy = GetSystemMetrics(SM_CYSCREEN) / 2;
    HWND owner = CreateWindowExW(0, wc.lpszClassName, L"structure",
                                 WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, cx,
                                 cy, 0, 0, nullptr, nullptr, instance, nullptr);

    wc.style = CS_DBLCLKS | (shadow ? CS_DROPSHADOW : 0);
    wc.lpszClassName = L"StructurePopup";
    RegisterClassW(&wc);
    HWND popup = CreateWindowExW(WS_EX_CONTROLPARENT | WS_EX_LAYERED, wc.lpszClassName, L"popup",
                                 WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, width, height, owner,
                                 nullptr, instance, nullptr);
    if (!perPixel) SetLayeredWindowAttributes(popup, 0, BYTE(alpha), LWA_ALPHA);
    if (view) {
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = ViewProc;
        wc.lpszClassName = L"StructureView";
        RegisterClassW(&wc);
        CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, popup, nullptr,
                        instance, nullptr);
    }

    // The tree's show sequence, as the window system sees it.
    const int x = GetSystemMetrics(SM_CXSCREEN) - width - 40, y = GetSystemMetrics(SM_CYSCREEN) - height - 60;
    SetWindowPos(popup, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(popup, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
    ShowWindow(owner, SW_HIDE);
    if (mask)
        if (HRGN outline = MaskRegion(mask))
            if (!SetWindowRgn(popup, outline, TRUE)) DeleteObject(outline);
    SetWindowLongPtrA(popup, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(GetDesktopWindow()));
    if (perPixel) UpdateLayer(popup, x, y, width, height);
    ShowWindow(popup, SW_SHOW);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
