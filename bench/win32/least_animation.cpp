// The least animation program: a picture of a tree's size that changes at a tree's frame
// period. A clock thread sleeps for the period, then hands each step to the GUI thread with
// a sent message and waits for it, as the trees' frame clock does; the step moves a band of
// light in its one picture and draws the picture. Whatever a tree costs beyond this is its own.
//
// usage: least_animation.exe [width height [period_ms [alpha]]] [options]
//                                               (default 190 x 225, 70 ms, not layered)
//   alpha          the window is layered and blended at that alpha, as the animated trees are
//   --mask FILE    the window takes the outline of a tree's mask picture (pure white is
//                  outside), the same region the tree gives itself
//   --draw dc      each step draws at once through the window's DC (the default)
//   --draw paint   each step invalidates the window and lets WM_PAINT draw it
//   --activate     shown and activated as a tree is (it takes the focus and has a taskbar
//                  button), not as an inactive tool window
//   --shadow       the class asks for a drop shadow, as the trees' does
// The window answers the animated view's playback message ("PlatGifViewPlayback", wParam 0)
// with its step count, so that figures per step read both programs alike.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "floor_pictures.h"

namespace {

using floors::MaskRegion;
using floors::TopDown32;

constexpr UINT kStepMessage = WM_APP + 1;
constexpr int kFrames = 8;

HDC g_pictureDC = nullptr;
HBITMAP g_picture = nullptr;
HGDIOBJ g_pictureDefault = nullptr;
std::uint32_t* g_pixels = nullptr;
int g_frame = 0;
int g_width = 190, g_height = 225;
HANDLE g_stop = nullptr;
DWORD g_period = 70;
HWND g_window = nullptr;
bool g_drawAtOnce = true;
UINT g_playbackMessage = 0;
volatile LONG g_steps = 0;

// One picture, as a tree keeps one, in which a band of light moves down a step at a time.
void PaintBand(int frame, bool lit) {
    for (int y = (frame % kFrames) * 8; y < g_height; y += kFrames * 8) {
        for (int row = y; row < y + 8 && row < g_height; ++row)
            for (int x = 0; x < g_width; ++x)
                g_pixels[std::size_t(row) * g_width + x] =
                    lit && ((x / 8 + row / 8) & 1) ? 0x00FFE080u : 0x00185C30u;
    }
}

void PreparePicture(HDC screen) {
    BITMAPINFO bi = TopDown32(g_width, g_height);
    void* bits = nullptr;
    g_picture = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    g_pixels = static_cast<std::uint32_t*>(bits);
    for (int f = 0; f < kFrames; ++f)
        PaintBand(f, f == 0);
    g_pictureDC = CreateCompatibleDC(screen);
    g_pictureDefault = SelectObject(g_pictureDC, g_picture);
}

void FreePicture() {
    SelectObject(g_pictureDC, g_pictureDefault);
    DeleteDC(g_pictureDC);
    DeleteObject(g_picture);
}

void Draw(HDC dc) { BitBlt(dc, 0, 0, g_width, g_height, g_pictureDC, 0, 0, SRCCOPY); }

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == g_playbackMessage && msg != 0) return wParam == 0 ? LRESULT(g_steps) : 0;
    switch (msg) {
    case kStepMessage:
        PaintBand(g_frame, false);
        g_frame = (g_frame + 1) % kFrames;
        PaintBand(g_frame, true);
        if (g_drawAtOnce) {
            HDC dc = GetDC(hwnd);
            Draw(dc);
            ReleaseDC(hwnd, dc);
        } else {
            InvalidateRect(hwnd, nullptr, FALSE);
            UpdateWindow(hwnd);
        }
        InterlockedIncrement(&g_steps);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Draw(dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_DESTROY:
        SetEvent(g_stop);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The clock waits on an event rather than sleeping, so that it stops at once at exit.
DWORD WINAPI Clock(void*) {
    while (WaitForSingleObject(g_stop, g_period) == WAIT_TIMEOUT)
        SendMessageW(g_window, kStepMessage, 0, 0);
    return 0;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // The narrow arguments: a wide command line would need shell32, which a floor must not load.
    const int argc = __argc;
    char** argv = __argv;
    std::vector<int> numbers;
    const char* mask = nullptr;
    bool activate = false, shadow = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--mask") && i + 1 < argc)
            mask = argv[++i];
        else if (!std::strcmp(argv[i], "--draw") && i + 1 < argc)
            g_drawAtOnce = std::strcmp(argv[++i], "paint") != 0;
        else if (!std::strcmp(argv[i], "--activate"))
            activate = true;
        else if (!std::strcmp(argv[i], "--shadow"))
            shadow = true;
        else
            numbers.push_back(std::atoi(argv[i]));
    }
    if (numbers.size() >= 2) {
        g_width = numbers[0];
        g_height = numbers[1];
    }
    if (numbers.size() >= 3) g_period = DWORD(numbers[2]);
    const int alpha = numbers.size() >= 4 ? numbers[3] : -1;
    g_playbackMessage = RegisterWindowMessageW(L"PlatGifViewPlayback");

    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS | (shadow ? CS_DROPSHADOW : 0);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = L"LeastAnimation";
    RegisterClassW(&wc);
    HDC screen = GetDC(nullptr);
    PreparePicture(screen);
    ReleaseDC(nullptr, screen);
    g_window = CreateWindowExW(activate ? 0 : WS_EX_TOOLWINDOW, wc.lpszClassName, L"least animation",
                               WS_POPUP, 100, 100, g_width, g_height, nullptr, nullptr, instance, nullptr);
    if (alpha >= 0) {
        SetWindowLongPtrW(g_window, GWL_EXSTYLE, GetWindowLongPtrW(g_window, GWL_EXSTYLE) | WS_EX_LAYERED);
        SetLayeredWindowAttributes(g_window, 0, BYTE(alpha), LWA_ALPHA);
    }
    if (mask) SetWindowRgn(g_window, MaskRegion(mask), TRUE);
    ShowWindow(g_window, activate ? SW_SHOW : SW_SHOWNOACTIVATE);
    if (activate) SetForegroundWindow(g_window);
    g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE clock = CreateThread(nullptr, 0, Clock, nullptr, 0, nullptr);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The clock may be inside a send: keep serving sent messages until it has ended.
    while (MsgWaitForMultipleObjects(1, &clock, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
        MSG sent;
        PeekMessageW(&sent, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    CloseHandle(clock);
    CloseHandle(g_stop);
    FreePicture();
    return 0;
}
