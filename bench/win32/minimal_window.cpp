// A plain window of a tree's size and nothing else: the floor for start-up time and
// memory. usage: minimal_window.exe [width height] [--activate]   (default 190 x 225)
// With --activate it is shown and activated as a tree is (it takes the focus and has a
// taskbar button), not as an inactive tool window.
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    int width = 190, height = 225, numbers = 0;
    bool activate = false;
    for (int i = 1; i < __argc; ++i) {
        if (!std::strcmp(__argv[i], "--activate"))
            activate = true;
        else if (numbers++ == 0)
            width = std::atoi(__argv[i]);
        else
            height = std::atoi(__argv[i]);
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = CreateSolidBrush(RGB(24, 92, 48));
    wc.lpszClassName = L"MinimalWindow";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(activate ? 0 : WS_EX_TOOLWINDOW, wc.lpszClassName, L"minimal", WS_POPUP, 100,
                                100, width, height, nullptr, nullptr, instance, nullptr);
    ShowWindow(hwnd, activate ? SW_SHOW : SW_SHOWNOACTIVATE);
    if (activate) SetForegroundWindow(hwnd);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
