/*
 * Shows one shared popup hint window for whichever control the mouse is resting on. The first
 * MouseMoved creates the window, and every public hint call forwards to it. A move starts a
 * one-shot show timer. When that timer fires with the pointer still over the control, the window
 * is sized, placed and shown, and a hide timer starts. When the hide timer fires, the hint is
 * hidden and marked expired, so it stays down until the mouse leaves the control or moves to
 * another one. The font and padding follow the DPI of the control's monitor and are rebuilt only
 * when that DPI changes.
 */
#include "platform/win32/hint.h"

#include <memory>

#include "platform/win32/dpi.h"
#include "platform/win32/form.h"
#include "platform/win32/handles.h"
#include "platform/win32/window.h"

namespace plat {

// A lone CR becomes LF, a CR LF pair becomes one LF, and a lone LF is kept, so L"a\r\nb\rc" gives
// L"a\nb\nc".
std::wstring HintLines(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r') {
            out.push_back(L'\n');
            // Skipping the LF that follows a CR keeps a CR LF pair from drawing as two line
            // breaks.
            if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

namespace {

// The two timer ids let WM_TIMER tell the show pause from the hide pause.
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kHideTimer = 2;
// Pixels at 96 DPI; UseDpiOf scales this into padding_.
constexpr int kPadding = 3;

class HintWindow : public Window {
public:
    HintWindow() { CreateHandle(); }
    ~HintWindow() override { DestroyHandle(); }

    // A move over a different control first drops the old one through Left, which hides the hint,
    // stops its timers and clears tracking_ and expired_. The new control therefore gets fresh
    // leave tracking and may show its hint again.
    void Moved(HWND control, const std::wstring& text) {
        if (control != control_) {
            Left(control_);
            control_ = control;
            expired_ = false;
        }
        text_ = text;
        if (!tracking_) {
            // TME_LEAVE asks for one WM_MOUSELEAVE to the control. tracking_ keeps it from being
            // requested on every move, and Left clears it again.
            TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, control, 0};
            tracking_ = ::TrackMouseEvent(&tme) != FALSE;
        }
        if (showing_ || expired_) return;
        // Every move restarts the pause: the hint waits for the mouse to rest.
        ::SetTimer(WindowHandle(), kShowTimer, hint::kHintPause, nullptr);
    }

    // A null control, or a leave from a control the hint has already moved on from, is ignored, so
    // it cannot hide the current control's hint.
    void Left(HWND control) {
        if (!control || control != control_) return;
        Hide();
        ::KillTimer(WindowHandle(), kShowTimer);
        control_ = nullptr;
        tracking_ = false;
        expired_ = false;
    }

    // A hidden hint just keeps the new text for when the show timer fires. A hint on screen is
    // re-placed so its size fits the new text.
    void Changed(HWND control, const std::wstring& text) {
        if (control != control_) return;
        text_ = text;
        if (showing_) Place();
    }

    bool Showing() const { return showing_; }

protected:
    // A bordered popup that stays topmost, stays out of the taskbar and is never activated, so
    // showing it never takes focus from the control.
    void FillCreateParams(CreateParams& p) override {
        p.winClassName = L"THintWindow";
        p.classStyle = CS_SAVEBITS;
        p.style = WS_POPUP | WS_BORDER;
        p.exStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
    }

    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        switch (msg) {
        case WM_TIMER:
            // The show timer is killed first because it is meant to fire once. The hint appears
            // only if the window under the pointer is still the control itself and there is text
            // to show.
            if (wParam == kShowTimer) {
                ::KillTimer(WindowHandle(), kShowTimer);
                POINT pt;
                ::GetCursorPos(&pt);
                if (control_ && ::WindowFromPoint(pt) == control_ && !text_.empty()) {
                    showing_ = true;
                    Place();
                    ::SetTimer(WindowHandle(), kHideTimer, hint::kHintHidePause, nullptr);
                }
            } else if (wParam == kHideTimer) {
                Hide();
                expired_ = true; // not again until the mouse comes back
            }
            return 0;
        // Mouse input passes through to the window below, so a hint under the pointer does not
        // take the pointer away from the control.
        case WM_NCHITTEST: return HTTRANSPARENT;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(WindowHandle(), &ps);
            RECT r{};
            ::GetClientRect(WindowHandle(), &r);
            Canvas(dc).FillRect(r, ::GetSysColor(COLOR_INFOBK));
            // The same font choice as Place, so the text is drawn at the size it was measured.
            ScopedSelect font(dc, font_ ? HGDIOBJ(font_.get()) : ::GetStockObject(DEFAULT_GUI_FONT));
            ::SetBkMode(dc, TRANSPARENT);
            ::SetTextColor(dc, ::GetSysColor(COLOR_INFOTEXT));
            ::InflateRect(&r, -padding_, -padding_ / 2);
            // The client rect was shrunk by padding_ on each side and half of it above and below,
            // matching the size Place gave the window.
            std::wstring lines = HintLines(text_);
            ::DrawTextW(dc, lines.c_str(), int(lines.size()), &r, DT_LEFT | DT_NOPREFIX);
            ::EndPaint(WindowHandle(), &ps);
            return 0;
        }
        default: return DefaultProc(msg, wParam, lParam);
        }
    }

private:
    // Calling this while hidden only kills the hide timer.
    void Hide() {
        ::KillTimer(WindowHandle(), kHideTimer);
        if (showing_) ::ShowWindow(WindowHandle(), SW_HIDE);
        showing_ = false;
    }

    // The system's tool-tip font and padding for the DPI of the monitor the tree is on;
    // made again only when that DPI changes.
    void UseDpiOf(HWND control) {
        // font_ starts null, so the first call always builds the font. If the status font has no
        // face name, font_ stays null, painting falls back to DEFAULT_GUI_FONT, and every later
        // call rebuilds.
        const UINT dpi = WindowDpi(control);
        if (font_ && dpi == fontDpi_) return;
        LOGFONTW font = StatusFontForDpi(dpi);
        font_.reset(font.lfFaceName[0] ? ::CreateFontIndirectW(&font) : nullptr);
        fontDpi_ = dpi;
        // MulDiv rounds, so at 192 DPI the padding is 6 pixels.
        padding_ = ::MulDiv(kPadding, int(dpi), 96);
    }

    // Sizes the window to its text and puts it below the mouse pointer, on the monitor
    // the pointer is on.
    void Place() {
        UseDpiOf(control_);
        std::wstring lines = HintLines(text_);
        RECT text{0, 0, 0, 0};
        {
            WindowDC dc(WindowHandle());
            ScopedSelect font(dc.get(), font_ ? HGDIOBJ(font_.get()) : ::GetStockObject(DEFAULT_GUI_FONT));
            ::DrawTextW(dc.get(), lines.c_str(), int(lines.size()), &text,
                        DT_CALCRECT | DT_LEFT | DT_NOPREFIX);
        }
        // Border pixels are added on both axes for WS_BORDER. At 96 DPI (padding 3), text
        // measuring 100 by 13 gives a window of 108 by 18.
        int w = text.right + 2 * padding_ + 2;
        int h = text.bottom + padding_ + 2;
        POINT pt;
        ::GetCursorPos(&pt);
        // The hint starts half a cursor height plus 4 pixels below the pointer's hot spot.
        int x = pt.x, y = pt.y + ::GetSystemMetrics(SM_CYCURSOR) / 2 + 4;
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        // Used when the monitor cannot be queried: the primary screen.
        RECT screen{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        if (::GetMonitorInfoW(::MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST), &monitor))
            screen = monitor.rcMonitor;
        // Too far right slides the hint left, and too low flips it above the pointer. With a right
        // edge of 1920, x 1900 and w 100, x becomes 1820. The left and top clamps come last, so a
        // hint larger than the monitor starts at its top left corner.
        if (x + w > screen.right) x = screen.right - w;
        if (y + h > screen.bottom) y = pt.y - h - 2;
        if (x < screen.left) x = screen.left;
        if (y < screen.top) y = screen.top;
        // The window's text is the hint, for screen readers and other tools.
        ::SetWindowTextW(WindowHandle(), text_.c_str());
        ::SetWindowPos(WindowHandle(), HWND_TOPMOST, x, y, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
        ::InvalidateRect(WindowHandle(), nullptr, TRUE);
    }

    // The GDI font, deleted by its handle traits when replaced or destroyed.
    UniqueHandle<HFONT, detail::GdiObjectTraits<HFONT>> font_;
    UINT fontDpi_ = 0;
    int padding_ = kPadding;
    // The control the pointer is on, or null when none is.
    HWND control_ = nullptr;
    std::wstring text_;
    bool showing_ = false;
    // Set when the hide timer fires; cleared by Left or by a move to another control.
    bool expired_ = false;
    bool tracking_ = false;
};

// The window lives in a function-local static and is created only by Get. Every other entry point
// does nothing until a first MouseMoved.
std::unique_ptr<HintWindow>& Instance() {
    static std::unique_ptr<HintWindow> window;
    return window;
}

HintWindow& Get() {
    auto& w = Instance();
    if (!w) w = std::make_unique<HintWindow>();
    return *w;
}

} // namespace

namespace hint {
void MouseMoved(HWND control, const std::wstring& text) { Get().Moved(control, text); }
void MouseLeft(HWND control) {
    if (Instance()) Instance()->Left(control);
}
void TextChanged(HWND control, const std::wstring& text) {
    if (Instance()) Instance()->Changed(control, text);
}
// The same as a mouse leave: the hint drops the control only if it is the current one.
void Forget(HWND control) { MouseLeft(control); }
HWND WindowHandle() { return Instance() ? Instance()->WindowHandle() : nullptr; }
bool Showing() { return Instance() && Instance()->Showing(); }
} // namespace hint

} // namespace plat
